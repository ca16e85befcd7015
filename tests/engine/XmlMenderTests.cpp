// The XML mender over tiny parts, one fault kind each and a few together: the
// damaged bytes, the mended bytes, and what the report says of each mend.
#include "engine/XmlMendWords.h"
#include "engine/XmlMender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// One parameterised case: damaged input, the exact mended bytes, and the report lines in order.
struct Fixture
{
    // Becomes the suffix of the test name, so it must use only letters, digits and underscores.
    const char* name;
    std::string damaged;
    std::string mended;
    std::vector<std::string> told; // "line:column what was done", in the order of their places
};

// Renders each mend in the order MendXml reported it, so comparing with told checks places, order
// and wording at once.
std::vector<std::string> Told(const XmlMendResult& result)
{
    std::vector<std::string> told;
    for (const XmlMend& mend : result.mends)
        told.push_back(std::to_string(mend.line) + ":" + std::to_string(mend.column) + " " + XmlMendWords(mend));
    return told;
}

// Built once, on the first call, as a function-local static, and read by ValuesIn when the suite
// is instantiated.
const std::vector<Fixture>& Fixtures()
{
    // Lines and columns count characters of the damaged input from 1: in "<a>fish & chips</a>" the
    // "&" is at 1:9. CR LF ends one line and a lone CR another, and a two-byte character takes one
    // column. Adjacent removed controls make one mend that names the first, as in "2 characters
    // ... (U+0001)". The "s" suffix keeps embedded NUL bytes that a plain literal would stop at.
    static const std::vector<Fixture> fixtures = {
        {"AmpersandInText",
         "<a>fish & chips</a>",
         "<a>fish &amp; chips</a>",
         {"1:9 an \"&\" that begins no reference written as \"&amp;\""}},
        {"AmpersandBeforeUndefinedName",
         "<a>R&D;</a>",
         "<a>R&amp;D;</a>",
         {"1:5 \"&D;\", which XML does not define, kept as text"}},
        {"LessThanInText", "<a>1 < 2</a>", "<a>1 &lt; 2</a>", {"1:6 a \"<\" that begins no tag written as \"&lt;\""}},
        {"LessThanInValue",
         "<a title=\"x<y\"/>",
         "<a title=\"x&lt;y\"/>",
         {"1:12 a \"<\" that begins no tag written as \"&lt;\""}},
        {"ControlCharacters",
         "<a>tab\x01\x02stop\x00</a>"s,
         "<a>tabstop</a>",
         {"1:7 2 characters XML forbids removed (U+0001)", "1:13 a character XML forbids removed (U+0000)"}},
        {"ForbiddenReferences",
         "<a t=\"&#0;\">x&#x1B;y&#xFFFF;</a>",
         "<a t=\"\">xy</a>",
         {"1:7 \"&#0;\", a character XML forbids, removed", "1:14 \"&#x1B;\", a character XML forbids, removed",
          "1:21 \"&#xFFFF;\", a character XML forbids, removed"}},
        {"Windows1252Bytes",
         "<a>caf\xE9 \x93ok\x94</a>",
         "<a>caf\xC3\xA9 \xE2\x80\x9Cok\xE2\x80\x9D</a>",
         {"1:7 a byte that is not UTF-8 read as Windows-1252 (\"\xC3\xA9\")",
          "1:9 a byte that is not UTF-8 read as Windows-1252 (\"\xE2\x80\x9C\")",
          "1:12 a byte that is not UTF-8 read as Windows-1252 (\"\xE2\x80\x9D\")"}},
        {"HtmlEntities",
         "<a>x&nbsp;&eacute;&LT;</a>",
         "<a>x\xC2\xA0\xC3\xA9&lt;</a>",
         {"1:5 \"&nbsp;\" replaced by the character it names (U+00A0)",
          "1:11 \"&eacute;\" replaced by the character it names (U+00E9)",
          "1:19 \"&LT;\" replaced by the character it names (U+003C)"}},
        {"DuplicateAttribute",
         "<a s=\"1\" t=\"2\" s=\"3\"/>",
         "<a s=\"1\" t=\"2\"/>",
         {"1:16 a second \"s\" attribute removed, the first kept"}},
        {"DuplicateThroughNamespaces",
         "<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>",
         "<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\"/>",
         {"1:36 a second \"q:x\" attribute removed, the first kept"}},
        {"ValueMissingQuoteBeforeTagEnd",
         "<r><p s=\"P1>Hello</p><p s=\"P2\">World</p></r>",
         "<r><p s=\"P1\">Hello</p><p s=\"P2\">World</p></r>",
         {"1:9 the value of \"s\" closed with its missing quote"}},
        {"ValueMissingQuoteBeforeSpacedTagEnd",
         "<a x=\"urn:a >t</a>",
         "<a x=\"urn:a\" >t</a>",
         {"1:6 the value of \"x\" closed with its missing quote"}},
        {"ValueMissingQuoteBeforeNextAttribute",
         "<a x=\"1cm y=\"2cm\"/>",
         "<a x=\"1cm\" y=\"2cm\"/>",
         {"1:6 the value of \"x\" closed with its missing quote"}},
        {"EndTagClosingOuterElement",
         "<a><b><c>t</a>",
         "<a><b><c>t</c></b></a>",
         {"1:11 \"c\" closed before \"</a>\", which skipped it",
          "1:11 \"b\" closed before \"</a>\", which skipped it"}},
        // A paragraph never holds a paragraph: one opened inside another closes it.
        {"ParagraphLeftOpenBeforeTheNext",
         "<text:text xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><text:p>a<text:p>b</text:p>"
         "<text:span><text:span/></text:span></text:text>",
         "<text:text xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><text:p>a</text:p><text:p>b</text:p>"
         "<text:span><text:span/></text:span></text:text>",
         {"1:81 \"text:p\", its end tag missing, closed before the next \"<text:p>\""}},
        {"EndTagClosingNothing",
         "<a>t</b>u</a>",
         "<a>tu</a>",
         {"1:5 end tag \"</b>\", which closes no element, removed"}},
        {"ElementsOpenAtEnd",
         "<a><b>t",
         "<a><b>t</b></a>",
         {"1:8 \"b\", left open, closed at the end", "1:8 \"a\", left open, closed at the end"}},
        {"TextAfterRoot",
         "<a>x</a>\ntail\n",
         "<a>x\ntail\n</a>",
         {"2:1 content after the root element kept inside \"a\""}},
        {"ElementAfterRoot",
         "<a>x</a><b/> ",
         "<a>x<b/> </a>",
         {"1:9 content after the root element kept inside \"a\""}},
        {"ElementAfterEmptyRoot", "<a/><b/>", "<a><b/></a>", {"1:5 content after the root element kept inside \"a\""}},
        {"SpaceAndCommentsAfterRootStay",
         "<a>x</a>\n<!-- c -->\n\x01",
         "<a>x</a>\n<!-- c -->\n",
         {"3:1 a character XML forbids removed (U+0001)"}},
        {"SecondDeclaration",
         "<?xml version=\"1.0\"?>\n<a><?xml version=\"1.0\"?></a>",
         "<?xml version=\"1.0\"?>\n<a></a>",
         {"2:4 an XML declaration not at the start removed"}},
        {"SpaceBeforeDeclaration",
         "\n<?xml version=\"1.0\"?><a>&</a>",
         "<?xml version=\"1.0\"?><a>&amp;</a>",
         {"1:1 white space before the XML declaration removed",
          "2:25 an \"&\" that begins no reference written as \"&amp;\""}},
        {"UndeclaredOpenDocumentPrefix",
         "<office:text><draw:frame draw:name=\"f\"/></office:text>",
         "<office:text xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><draw:frame draw:name=\"f\"/></office:text>",
         {"1:2 prefix \"office\", declared nowhere, declared as \"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"",
          "1:15 prefix \"draw\", declared nowhere, declared as \"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""}},
        {"UndeclaredUnknownPrefix",
         "<a><zz:b/></a>",
         "<a xmlns:zz=\"urn:undeclared-prefix:zz\"><zz:b/></a>",
         {"1:5 prefix \"zz\", declared nowhere, declared as \"urn:undeclared-prefix:zz\""}},
        {"EmptyNamespaceDeclaration",
         "<a xmlns:p=\"\"><b/></a>",
         "<a><b/></a>",
         {"1:4 unusable namespace declaration \"xmlns:p\" removed"}},
        {"GarbledNamespaceDeclaration",
         "<text:p xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\x01\"/>",
         "<text:p xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"/>",
         {"1:2 prefix \"text\", declared nowhere, declared as \"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"",
          "1:9 unusable namespace declaration \"xmlns:text\" removed"}},
        {"UnquotedValueAndValuelessAttribute",
         "<a b=1 c d=2>t</a>",
         "<a b=\"1\" d=\"2\">t</a>",
         {"1:6 the value of \"b\" put in quotes", "1:8 attribute \"c\" without a value removed",
          "1:12 the value of \"d\" put in quotes"}},
        {"AttributesWithoutSpaceAndJunk",
         "<a b=\"1\"c=\"2\" ;d=\"3\">t</a>",
         "<a b=\"1\" c=\"2\" d=\"3\">t</a>",
         {"1:9 a space put before attribute \"c\"", "1:15 a character in a tag that makes no attribute removed"}},
        {"TagCutByNextTag",
         "<a b=\"1\"<b>t</b></a>",
         "<a b=\"1\"><b>t</b></a>",
         {"1:1 tag \"a\" closed with its missing \">\""}},
        {"EndTagCutAtEnd", "<a>t</a", "<a>t</a>", {"1:5 tag \"a\" closed with its missing \">\""}},
        {"DashesInComment",
         "<a><!-- x -- y ---></a>",
         "<a><!-- x - - y - --></a>",
         {"1:11 \"--\" inside a comment spaced"}},
        {"CdataEndInText", "<a>x]]>y</a>", "<a>x]]&gt;y</a>", {"1:5 \"]]>\" in text written as \"]]&gt;\""}},
        {"TextBeforeRoot", "junk<a>t</a>", "<a>t</a>", {"1:1 4 characters before the root element removed"}},
        {"DeclaredWindows1252",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x93q\x94</a>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE2\x80\x9Cq\xE2\x80\x9D</a>",
         {"1:1 the part read as \"windows-1252\" and declared UTF-8"}},
        {"UnreadableDeclaration",
         "<?xml version=1.0?><a/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
         {"1:1 an XML declaration XML cannot read written anew"}},
        {"LinesAndColumnsCountCharacters",
         "<a>\r\n\xC3\xA9t\xC3\xA9\r&x</a>",
         "<a>\r\n\xC3\xA9t\xC3\xA9\r&amp;x</a>",
         {"3:1 an \"&\" that begins no reference written as \"&amp;\""}},
        // Several faults of a real paragraph: the text around each is kept.
        {"ParagraphWithSeveralFaults",
         "<text:p text:style-name=\"P1\" text:style-name=\"P2\">Fish & chips <text:span>caf\xE9</text:p>",
         "<text:p xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" text:style-name=\"P1\">Fish &amp; "
         "chips <text:span>caf\xC3\xA9</text:span></text:p>",
         {"1:2 prefix \"text\", declared nowhere, declared as \"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"",
          "1:30 a second \"text:style-name\" attribute removed, the first kept",
          "1:56 an \"&\" that begins no reference written as \"&amp;\"",
          "1:78 a byte that is not UTF-8 read as Windows-1252 (\"\xC3\xA9\")",
          "1:79 \"text:span\" closed before \"</text:p>\", which skipped it"}},
        {"SwappedEndTagsAndStrayOne",
         "<a><b><c></b></c>x</a>",
         "<a><b><c></c></b>x</a>",
         {"1:10 \"c\" closed before \"</b>\", which skipped it",
          "1:14 end tag \"</c>\", which closes no element, removed"}},
    };
    return fixtures;
}

// Concatenates unit the given number of times; zero gives an empty string.
std::string Repeated(std::string_view unit, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Empty: TestWithParam supplies GetParam for each fixture.
class XmlMenderFixture : public testing::TestWithParam<Fixture>
{
};

// The damaged input must really be malformed, the mend must give the exact bytes and report, and
// mending the output again must find it well formed.
TEST_P(XmlMenderFixture, MendsTheFaultAndTellsIt)
{
    const Fixture& fixture = GetParam();
    ASSERT_FALSE(IsWellFormedXml(fixture.damaged));
    const XmlMendResult result = MendXml(fixture.damaged);
    // On failure, the give-up reason is printed as a number.
    ASSERT_EQ(result.status, XmlMendStatus::Mended) << static_cast<int>(result.reason);
    EXPECT_EQ(result.bytes, fixture.mended);
    EXPECT_TRUE(IsWellFormedXml(result.bytes));
    EXPECT_EQ(Told(result), fixture.told);
    // What came out needs no more mending.
    EXPECT_EQ(MendXml(result.bytes).status, XmlMendStatus::WellFormed);
}

// Each instance is named after fixture.name, so a failure names its fault kind.
INSTANTIATE_TEST_SUITE_P(Kinds, XmlMenderFixture, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// A well-formed part yields WellFormed with no bytes and no mends. The cases include a byte order
// mark, single-quoted values, the highest character reference, a DOCTYPE with an entity, CDATA,
// and a declared ISO-8859-1 byte that is therefore not taken as Windows-1252.
TEST(XmlMender, LeavesWellFormedPartsAlone)
{
    const std::vector<std::string> parts = {
        "<a/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a b='x\"y' "
        "c=\"&lt;&#x10FFFF;\">\xC2\x85&amp;</a>\n",
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;<![CDATA[<&]]><!-- - --><?pi x?></a><!-- after -->",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
        "<p:a xmlns:p=\"u\" xml:lang=\"en\"><b xmlns=\"v\"/></p:a>",
        "<p:a xmlns:p=\"u&#10;v w\"/>", // a namespace name holding a line feed or a space
    };
    for (const std::string& part : parts) {
        EXPECT_TRUE(IsWellFormedXml(part)) << part;
        const XmlMendResult result = MendXml(part);
        EXPECT_EQ(result.status, XmlMendStatus::WellFormed) << part;
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_TRUE(result.mends.empty());
    }
}

// A give-up, like a well-formed result, carries no bytes and no mends, whatever the reason.
TEST(XmlMender, GivesUpWhereNothingOfXmlIsLeft)
{
    const struct
    {
        std::string part;
        XmlGiveUp reason;
    } cases[] = {
        {"", XmlGiveUp::NoRootElement},
        {"\x00\x01\x02\x03 plain text, no element"s, XmlGiveUp::NoRootElement},
        {"\xFF\xFE<\0a\0>\0&\0"s, XmlGiveUp::Utf16},
        {"<a>" + Repeated("\x01x", kMaxXmlMends + 1) + "</a>", XmlGiveUp::TooManyMends},
    };
    for (const auto& c : cases) {
        const XmlMendResult result = MendXml(c.part);
        EXPECT_EQ(result.status, XmlMendStatus::GaveUp);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_TRUE(result.mends.empty());
    }
}

// The limit is inclusive: kMaxXmlMends lone ampersands are all mended, and one more makes the
// mender give up.
TEST(XmlMender, MendsUpToItsLimitOfFaultsAndNoMore)
{
    const std::string atLimit = "<a>" + Repeated("x&", kMaxXmlMends) + "</a>";
    const XmlMendResult mended = MendXml(atLimit);
    ASSERT_EQ(mended.status, XmlMendStatus::Mended);
    EXPECT_EQ(mended.mends.size(), kMaxXmlMends);
    const XmlMendResult over = MendXml("<a>" + Repeated("x&", kMaxXmlMends + 1) + "</a>");
    EXPECT_EQ(over.status, XmlMendStatus::GaveUp);
    EXPECT_EQ(over.reason, XmlGiveUp::TooManyMends);
}

TEST(XmlMender, KeepsTheBoundOfOpenElements)
{
    // 10,000 open elements left open are mended; one more is too deep.
    const XmlMendResult deepest = MendXml(Repeated("<a>", 10000));
    EXPECT_EQ(deepest.status, XmlMendStatus::Mended);
    EXPECT_EQ(deepest.mends.size(), 10000u);
    const XmlMendResult tooDeep = MendXml(Repeated("<a>", 10001));
    EXPECT_EQ(tooDeep.status, XmlMendStatus::GaveUp);
    EXPECT_EQ(tooDeep.reason, XmlGiveUp::TooDeep);
    // A well-formed part nested deeper than the bound is not taken as it stands.
    EXPECT_FALSE(IsWellFormedXml(Repeated("<a>", 10001) + Repeated("</a>", 10001)));
}

// Losses are summed over all the mends of a part. In the first case, the two controls and "&#0;"
// in text make 3 characters; the second "b" with a different value and the valueless "c" make 2
// attributes. "&amp z" and "&nbsp;" are mended without loss.
TEST(XmlMender, CountsWhatAMendTakesFromTextAndAttributes)
{
    const struct
    {
        std::string part;
        // Characters of text taken away, summed over all mends.
        std::uint64_t characters;
        // Attributes taken away, summed over all mends.
        std::uint64_t attributes;
    } cases[] = {
        // Controls and a forbidden reference in text are characters of text; the rest is markup.
        {"<a b=\"1\" b=\"2\" c>x\x01\x02y&amp z&#0;<b>&nbsp;</a>"s, 3, 2},
        // A second attribute with the first one's value takes nothing away.
        {"<a b=\"1\" b=\"1\"/>", 0, 0},
        // Characters removed from a value, a comment or a tag are no text.
        {"<a b=\"x\x01&#0;\"><!-- \x02 --><b ;/></a>", 0, 0},
        {"junk<a/>", 4, 0},
    };
    for (const auto& c : cases) {
        const XmlMendResult result = MendXml(c.part);
        // Every case must be mendable, or the loss totals would say nothing.
        ASSERT_EQ(result.status, XmlMendStatus::Mended) << c.part;
        XmlMendLoss total;
        for (const XmlMend& mend : result.mends) {
            total.characters += mend.loss.characters;
            total.attributes += mend.loss.attributes;
        }
        EXPECT_EQ(total.characters, c.characters) << c.part;
        EXPECT_EQ(total.attributes, c.attributes) << c.part;
    }
}

} // namespace
