// The whole OpenDocument family through the salvage: the type each file is
// taken for, and what follows it (the mimetype and manifest written, the
// template of a lost body, the parts kept of a cut one, the pictures placed).

#include "engine/ContentFallback.h"
#include "engine/ContentTemplate.h"
#include "engine/DocumentType.h"
#include "engine/Salvage.h"
#include "engine/SalvageOutcome.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "tests/engine/ReportSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" office:version=\"1.3\"";

// Letters that vary, so that a part is a few hundred bytes of text.
std::string Words(int seed)
{
    std::string s;
    for (unsigned n = static_cast<unsigned>(seed) * 7919u + 1; s.size() < 300; n = n * 1103515245u + 12345u)
        s += (n >> 12) % 6 == 0 ? ' ' : static_cast<char>('a' + (n >> 16) % 26);
    return s;
}

// A content.xml of one kind: its bytes, where each of its units ends (the
// pages, paragraphs or rows a cut may keep), and the end tags that close the
// document after each unit.
struct Body
{
    std::string xml;
    std::vector<std::size_t> unitEnds;
    std::vector<std::string> closings;
};

Body MakeBody(DocumentKind kind)
{
    Body b;
    b.xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") + kNamespaces +
            "><office:automatic-styles/><office:body>";
    const auto unit = [&b](const std::string& xml, const std::string& closing) {
        b.xml += xml;
        b.unitEnds.push_back(b.xml.size());
        b.closings.push_back(closing);
    };
    const std::string documentEnd = "</office:body></office:document-content>";
    switch (kind) {
    case DocumentKind::Presentation:
    case DocumentKind::Drawing: {
        const std::string body = kind == DocumentKind::Drawing ? "office:drawing" : "office:presentation";
        b.xml += "<" + body + ">";
        for (int i = 1; i <= 4; ++i)
            unit("<draw:page draw:name=\"page" + std::to_string(i) + "\"><draw:frame><draw:text-box><text:p>" +
                     Words(i) + "</text:p></draw:text-box></draw:frame></draw:page>",
                 "</" + body + ">" + documentEnd);
        b.xml += "</" + body + ">";
        break;
    }
    case DocumentKind::Text: {
        const std::string closing = "</office:text>" + documentEnd;
        b.xml += "<office:text><text:sequence-decls><text:sequence-decl text:name=\"Figure\"/></text:sequence-decls>";
        unit("<text:h text:outline-level=\"1\">" + Words(1) + "</text:h>", closing);
        unit("<text:p>" + Words(2) + "</text:p>", closing);
        // A list is one child of office:text, kept whole or not at all.
        unit("<text:list><text:list-item><text:p>" + Words(3) + "</text:p></text:list-item></text:list>", closing);
        unit("<text:p>" + Words(4) + "</text:p>", closing);
        b.xml += "</office:text>";
        break;
    }
    case DocumentKind::Spreadsheet: {
        const auto row = [](int i) {
            return "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + Words(i) +
                   "</text:p></table:table-cell></table:table-row>";
        };
        const std::string sheetEnd = "</table:table></office:spreadsheet>" + documentEnd;
        b.xml += "<office:spreadsheet><table:table table:name=\"One\"><table:table-column/>";
        unit(row(1), sheetEnd);
        unit(row(2), sheetEnd);
        // The second sheet's rows lie in a group, which a cut closes too.
        b.xml += "</table:table><table:table table:name=\"Two\"><table:table-column/><table:table-row-group>";
        unit(row(3), "</table:table-row-group>" + sheetEnd);
        unit(row(4), "</table:table-row-group>" + sheetEnd);
        b.xml += "</table:table-row-group></table:table><table:named-expressions/></office:spreadsheet>";
        break;
    }
    }
    b.xml += documentEnd;
    return b;
}

std::string Manifest(DocumentType type)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
                       "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                       "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
                       "manifest:version=\"1.3\" manifest:media-type=\"") +
           std::string(DocumentMediaType(type)) +
           "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
           "<manifest:file-entry manifest:full-path=\"Pictures/photo.png\" manifest:media-type=\"image/png\"/>"
           "</manifest:manifest>";
}

// A PNG's signature and header chunk: 40 by 30 pixels.
std::string Png()
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutU32(png, 0x0D000000); // the chunk length 13, big-endian
    png += "IHDR";
    png += std::string("\0\0\0\x28\0\0\0\x1e\x08\x02\0\0\0", 13);
    png += std::string(4, '\0');
    return png + IncompressibleBytes(200);
}

struct Salvaged
{
    FileReport report;
    TempDir dir;
    fs::path Work() const { return dir / "work"; }
    std::string Read(const std::string& name) const { return ReadFileBytes(Work() / name); }
};

std::unique_ptr<Salvaged> SalvageBytes(const std::string& bytes, const std::string& fileName)
{
    auto s = std::make_unique<Salvaged>();
    const fs::path input = s->dir / fileName;
    WriteFileBytes(input, bytes);
    NoProgress progress;
    s->report = SalvageFile(input, s->Work(), NeverStop{}, progress);
    EXPECT_TRUE(s->report.failures.empty()) << fileName;
    EXPECT_TRUE(s->report.workFolderMade) << fileName;
    return s;
}

std::size_t UnitsOf(const fs::path& content)
{
    platform::FileHandle file;
    EXPECT_EQ(platform::OpenForRead(content, file), 0);
    const ContentSurvey survey = SurveyContent(file.Fd());
    EXPECT_TRUE(survey.wellFormed && survey.hasBody) << content;
    return survey.units;
}

struct KindCase
{
    DocumentType type;
    const char* fileName; // a name of the type's own extension
    const char* cutWords; // the loss when the cut keeps 3 units
    const char* lostWords;
    std::size_t placed; // pictures placed when the body is lost
    const char* unit;   // the log's words: "3 <units> kept", "its <units> could not be salvaged"
    const char* emptyUnit;
    const char* placedLine; // the log's line for the one picture placed
};

const std::vector<KindCase> kKinds = {
    {{DocumentKind::Presentation, false},
     "talk.odp",
     "slides after slide 3 lost",
     "slides replaced by an empty slide and 1 page of a surviving picture",
     1,
     "slides",
     "slide",
     " 1 picture the lost slides held was placed on a page of its own....\r\n"},
    {{DocumentKind::Text, false},
     "letter.odt",
     "paragraphs after paragraph 3 lost",
     "text replaced by an empty paragraph and 1 paragraph of a surviving picture",
     1,
     "paragraphs",
     "paragraph",
     " 1 picture the lost paragraphs held was placed on a paragraph of its own....\r\n"},
    {{DocumentKind::Spreadsheet, false},
     "sums.ods",
     "rows after row 3 lost",
     "sheets replaced by an empty sheet",
     0,
     "rows",
     "sheet",
     ""},
    {{DocumentKind::Drawing, false},
     "plan.odg",
     "pages after page 3 lost",
     "pages replaced by an empty page and 1 page of a surviving picture",
     1,
     "pages",
     "page",
     " 1 picture the lost pages held was placed on a page of its own....\r\n"},
    {{DocumentKind::Text, true},
     "form.ott",
     "paragraphs after paragraph 3 lost",
     "text replaced by an empty paragraph and 1 paragraph of a surviving picture",
     1,
     "paragraphs",
     "paragraph",
     " 1 picture the lost paragraphs held was placed on a paragraph of its own....\r\n"},
    {{DocumentKind::Spreadsheet, true},
     "budget.ots",
     "rows after row 3 lost",
     "sheets replaced by an empty sheet",
     0,
     "rows",
     "sheet",
     ""},
};

// The file is cut inside the fourth unit of its stored content.xml: the three
// before it are kept, every element still open is closed, and the manifest
// read before the cut gives the type's media type to the tree.
TEST(DocumentFamily, ACutInsideTheBodyKeepsTheWholeUnitsBeforeIt)
{
    for (const KindCase& k : kKinds) {
        const Body body = MakeBody(k.type.kind);
        ZipBytes z;
        z.Stored("mimetype", DocumentMediaType(k.type)).Deflated("META-INF/manifest.xml", Manifest(k.type));
        const std::size_t contentData = z.Size() + 30 + 11;
        z.Stored("content.xml", body.xml);
        const std::size_t cutAt = (body.unitEnds[2] + body.unitEnds[3]) / 2;
        const auto s = SalvageBytes(z.Bytes().substr(0, contentData + cutAt), k.fileName);

        EXPECT_EQ(s->report.type, k.type) << k.fileName;
        EXPECT_EQ(s->report.content, ContentState::Partial) << k.fileName;
        EXPECT_EQ(s->report.contentSlides, 3u) << k.fileName;
        EXPECT_EQ(s->Read("content.xml"), body.xml.substr(0, body.unitEnds[2]) + body.closings[2]) << k.fileName;
        EXPECT_EQ(UnitsOf(s->Work() / "content.xml"), 3u) << k.fileName;
        EXPECT_EQ(s->Read("mimetype"), DocumentMediaType(k.type)) << k.fileName;
        EXPECT_EQ(LossWords(LossesOf(s->report)), k.cutWords) << k.fileName;
        EXPECT_EQ(RedLinesOf(s->report, k.fileName),
                  std::vector<std::string>{" 3 " + std::string(k.unit) + " kept, the rest was lost....\r\n"})
            << k.fileName;
    }
}

// content.xml's data is zeroed: the body is the type's template, followed by
// the surviving picture (a page, or a paragraph of a text document; nothing in
// a spreadsheet); the salvaged manifest stays.
TEST(DocumentFamily, ALostBodyIsTheTypesTemplateWithItsPicturesPlaced)
{
    for (const KindCase& k : kKinds) {
        const Body body = MakeBody(k.type.kind);
        ZipBytes z;
        z.Stored("mimetype", DocumentMediaType(k.type)).Stored("Pictures/photo.png", Png());
        const std::size_t contentData = z.Size() + 30 + 11;
        z.Deflated("content.xml", body.xml).Deflated("META-INF/manifest.xml", Manifest(k.type)).CentralDirectory();
        std::string bytes = z.Bytes();
        const std::size_t packed = RawDeflate(body.xml).size();
        bytes.replace(contentData, packed, std::string(packed, '\0'));
        const auto s = SalvageBytes(bytes, k.fileName);

        EXPECT_EQ(s->report.type, k.type) << k.fileName;
        EXPECT_EQ(s->report.content, ContentState::Template) << k.fileName;
        EXPECT_EQ(s->report.picturesPlaced, k.placed) << k.fileName;
        const std::string content = s->Read("content.xml");
        const std::string_view shape = ContentTemplate(k.type.kind);
        if (k.placed == 0) {
            EXPECT_EQ(content, shape) << k.fileName;
        } else {
            EXPECT_NE(content.find("xlink:href=\"Pictures/photo.png\""), std::string::npos) << k.fileName;
            EXPECT_EQ(content.substr(content.size() - 60), shape.substr(shape.size() - 60)) << k.fileName;
        }
        EXPECT_EQ(UnitsOf(s->Work() / "content.xml"), 1 + k.placed) << k.fileName;
        EXPECT_EQ(s->Read("META-INF/manifest.xml"), Manifest(k.type)) << k.fileName;
        EXPECT_EQ(LossWords(LossesOf(s->report)), k.lostWords) << k.fileName;
        const std::vector<std::string> log = LogLinesOf(s->report, k.fileName);
        const std::string lost = std::string(k.fileName) + " its " + k.unit +
                                 " could not be salvaged: the repaired file opens as one empty " + k.emptyUnit +
                                 "....\r\n";
        const auto at = std::find(log.begin(), log.end(), lost);
        ASSERT_NE(at, log.end()) << lost;
        if (k.placed != 0)
            EXPECT_EQ(*(at + 1), k.fileName + std::string(k.placedLine)) << k.fileName;
    }
}

// A garbled mimetype, its manifest intact: the manifest's root entry decides,
// whatever the file's name says, and the mimetype is written anew.
TEST(DocumentFamily, AGarbledMimetypeTakesTheTypeOfTheManifest)
{
    for (const KindCase& k : kKinds) {
        const Body body = MakeBody(k.type.kind);
        std::string garbled(DocumentMediaType(k.type));
        garbled[4] = '\x7f';
        ZipBytes z;
        z.Stored("mimetype", garbled)
            .Deflated("content.xml", body.xml)
            .Stored("Pictures/photo.png", Png())
            .Deflated("META-INF/manifest.xml", Manifest(k.type))
            .CentralDirectory();
        const auto s = SalvageBytes(z.Bytes(), "renamed.odp");

        EXPECT_EQ(s->report.type, k.type) << k.fileName;
        EXPECT_EQ(s->Read("mimetype"), DocumentMediaType(k.type)) << k.fileName;
        EXPECT_EQ(s->report.content, ContentState::Complete) << k.fileName;
        EXPECT_EQ(s->Read("content.xml"), body.xml) << k.fileName;
        EXPECT_EQ(s->report.contentSlides, body.unitEnds.size()) << k.fileName;
    }
}

// With neither mimetype nor manifest, the input's extension (in any case)
// decides; another extension is taken for a presentation. The manifest written
// names the type at its root, like the mimetype.
TEST(DocumentFamily, WithoutMimetypeAndManifestTheNameDecides)
{
    struct Case
    {
        const char* fileName;
        DocumentType type;
    };
    for (const Case& c :
         {Case{"letter.ODT", {DocumentKind::Text, false}}, Case{"form.Ott", {DocumentKind::Text, true}},
          Case{"plan.otg", {DocumentKind::Drawing, true}}, Case{"sums.ods", {DocumentKind::Spreadsheet, false}},
          Case{"deck.otp", {DocumentKind::Presentation, true}},
          Case{"no-extension", {DocumentKind::Presentation, false}},
          Case{"letter.odt.bak", {DocumentKind::Presentation, false}}}) {
        ZipBytes z;
        z.Deflated("content.xml", MakeBody(c.type.kind).xml);
        const auto s = SalvageBytes(z.Bytes(), c.fileName);

        EXPECT_EQ(s->report.type, c.type) << c.fileName;
        EXPECT_EQ(s->Read("mimetype"), DocumentMediaType(c.type)) << c.fileName;
        const std::string manifest = s->Read("META-INF/manifest.xml");
        EXPECT_NE(manifest.find("manifest:media-type=\"" + std::string(DocumentMediaType(c.type)) + "\""),
                  std::string::npos)
            << c.fileName << manifest;
    }
}

// The mimetype decides over a manifest that disagrees, and a cut manifest still
// tells its root entry.
TEST(DocumentFamily, TheMimetypeComesFirstAndACutManifestStillTells)
{
    const DocumentType text{DocumentKind::Text, false};
    const DocumentType sheet{DocumentKind::Spreadsheet, false};
    {
        ZipBytes z;
        z.Stored("mimetype", DocumentMediaType(text))
            .Deflated("content.xml", MakeBody(DocumentKind::Text).xml)
            .Deflated("META-INF/manifest.xml", Manifest(sheet))
            .CentralDirectory();
        EXPECT_EQ(SalvageBytes(z.Bytes(), "a.ods")->report.type, text);
    }
    {
        const std::string manifest = Manifest(sheet);
        ZipBytes z;
        z.Deflated("content.xml", MakeBody(DocumentKind::Spreadsheet).xml)
            .Stored("META-INF/manifest.xml", manifest.substr(0, manifest.find("content.xml")));
        const auto s = SalvageBytes(z.Bytes(), "a.odp");
        EXPECT_EQ(s->report.type, sheet);
        EXPECT_EQ(s->Read("mimetype"), DocumentMediaType(sheet));
    }
}

// Where a cut body may be cut, fed the bytes before the damage: "|" marks
// where the kept part ends, and the rest is what the damage left of the body.
TEST(DocumentFamily, TheBodyIsCutOnlyAfterItsOwnWholeParts)
{
    struct Case
    {
        const char* what;
        std::string body; // after <office:body>
        std::size_t units;
        std::string closing;
    };
    const std::string sheet = "<office:spreadsheet><table:table table:name=\"S\">";
    const std::vector<Case> cases = {
        {"the rows of a table in a cell are no rows of the sheet",
         sheet + "<table:table-row><table:table-cell/></table:table-row>|<table:table-row><table:table-cell>"
                 "<table:table><table:table-row><table:table-cell/></table:table-row><table:table-row>",
         1, "</table:table></office:spreadsheet>"},
        {"a whole sheet is a place to cut, before the next sheet's first row ends",
         sheet +
             "<table:table-row/></table:table>|<table:table table:name=\"T\"><table:table-column/><table:table-row>",
         1, "</office:spreadsheet>"},
        {"rows in nested groups close their groups",
         sheet + "<table:table-row-group><table:table-row-group><table:table-row/>|<table:table-row>", 1,
         "</table:table-row-group></table:table-row-group></table:table></office:spreadsheet>"},
        {"a paragraph in a cut table is not kept",
         "<office:text><text:p>a</text:p><text:h>b</text:h>|<table:table><table:table-row><table:table-cell>"
         "<text:p>c</text:p></table:table-cell>",
         2, "</office:text>"},
        {"the paragraphs of a whole section count",
         "<office:text><text:section><text:p>a</text:p><text:p>b</text:p></text:section>|<text:p>c", 2,
         "</office:text>"},
        {"declarations alone keep nothing", "<office:text><text:sequence-decls/>|<text:p>a", 0, ""},
        {"an empty page is a whole page",
         "<office:drawing><draw:page draw:name=\"1\"/><draw:page draw:name=\"2\"></draw:page>|<draw:page>", 2,
         "</office:drawing>"},
        {"pages outside the body are no pages",
         "<office:drawing>|<draw:page><draw:frame><draw:page/><draw:page/></draw:frame>", 0, ""},
    };
    const std::string head =
        std::string("<?xml version=\"1.0\"?><office:document-content ") + kNamespaces + "><office:body>";
    for (const Case& c : cases) {
        const std::size_t mark = c.body.find('|');
        const std::string kept = head + c.body.substr(0, mark);
        const std::string fed = kept + c.body.substr(mark + 1);
        TempDir dir;
        // Read back as well: the cut document is checked before it counts.
        platform::FileHandle out(::open((dir / "cut.xml").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(out.Valid());
        ContentPrefix prefix(out.Fd());
        (void)prefix.Feed(fed.data(), fed.size());
        EXPECT_EQ(prefix.Finish(), c.units) << c.what;
        if (c.units != 0)
            EXPECT_EQ(ReadFileBytes(dir / "cut.xml"), kept + c.closing + "</office:body></office:document-content>")
                << c.what;
    }
}

TEST(DocumentType, MediaTypesExtensionsAndNamesRoundTrip)
{
    for (const KindCase& k : kKinds) {
        EXPECT_EQ(DocumentTypeOfMediaType(DocumentMediaType(k.type)), k.type) << k.fileName;
        EXPECT_EQ(DocumentTypeOfName(k.fileName), k.type) << k.fileName;
        EXPECT_TRUE(IsOpenDocumentMediaType(DocumentMediaType(k.type))) << k.fileName;
    }
    EXPECT_EQ(DocumentMediaType({DocumentKind::Drawing, true}), "application/vnd.oasis.opendocument.graphics-template");
    EXPECT_EQ(DocumentTypeName({DocumentKind::Drawing, true}), "drawing-template");
    EXPECT_EQ(DocumentTypeOfMediaType("application/vnd.oasis.opendocument.formula"), std::nullopt);
    EXPECT_TRUE(IsOpenDocumentMediaType("application/vnd.oasis.opendocument.formula"));
    for (const char* no : {"application/vnd.oasis.opendocument.", "application/vnd.oasis.opendocument.texts",
                           "application/vnd.oasis.opendocument.text ", "text/plain", ""})
        EXPECT_FALSE(IsOpenDocumentMediaType(no)) << no;
}

} // namespace
