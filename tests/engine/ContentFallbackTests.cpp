// The content fallback: which salvaged content.xml stays and what replaces the rest.
#include "engine/ContentFallback.h"
#include "engine/ContentTemplate.h"
#include "engine/ManifestAddition.h"
#include "engine/PackageXmlScan.h"
#include "engine/StylesPageSize.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// For a short content.xml to count as whole, the root's office prefix must be bound to this
// namespace.
constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// A content document of a few hundred bytes, as libraries write them.
std::string SmallContent(std::string_view rootAttributes, std::string_view body)
{
    // Produces the XML declaration, then the root start tag with the given attributes, a draw
    // binding and version 1.2, then the body and the root end tag.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content " + std::string(rootAttributes) +
           " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" office:version=\"1.2\">" +
           std::string(body) + "</office:document-content>";
}

// Builds the attribute that binds prefix to ns, ready to paste into a start tag.
std::string Bound(std::string_view prefix, std::string_view ns)
{
    return "xmlns:" + std::string(prefix) + "=\"" + std::string(ns) + "\"";
}

const std::string kOfficeBinding = Bound("office", kOffice);
const std::string kOneSlide = "<office:presentation><draw:page draw:name=\"Only\"/></office:presentation>";

// A content.xml at least as long as the 3459-byte template is kept whatever it holds, even 3459
// bytes of 'a'. The 3458 'a' file is not XML and is replaced, and so are missing and empty files.
TEST(ContentFallback, ThresholdTable)
{
    const std::string_view tmpl = ContentTemplate(DocumentKind::Presentation);
    ASSERT_EQ(tmpl.size(), 3459u);
    // The template opens with the XML declaration and one newline, 39 bytes in all.
    ASSERT_EQ(tmpl.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    struct Case
    {
        std::optional<std::string> existing;
        bool keeps;
    };
    const Case cases[] = {
        {std::nullopt, false},          {std::string(3458, 'a'), false}, {std::string(3459, 'a'), true},
        {std::string(9000, 'b'), true}, {std::string(), false},
    };
    for (const Case& c : cases) {
        TempDir work;
        if (c.existing)
            WriteFileBytes(work / "content.xml", *c.existing);
        // EnsureContentBody returns 0 whether it kept the file or wrote the template.
        EXPECT_EQ(EnsureContentBody(work.Path(), DocumentKind::Presentation), 0);
        EXPECT_EQ(ReadFileBytes(work / "content.xml"), c.keeps ? *c.existing : std::string(tmpl));
    }
}

// A short content.xml was always taken for a cut one, and a small whole
// presentation lost its only slide.
TEST(ContentFallback, ShortWholeDocumentIsKeptAndOnlyAShortCutOneReplaced)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool keeps;
    };
    const std::string whole = SmallContent(kOfficeBinding, "<office:body>" + kOneSlide + "</office:body>");
    // Every case is shorter than the template. The whole document, the empty body and the binding
    // placed on the body are kept. Replaced are: a cut document, no body, office bound to another
    // namespace or not bound, office rebound on the body, the body under another prefix, the body
    // below another element, and an encoding the parser rejects.
    const Case cases[] = {
        {"whole", whole, true},
        {"empty body", SmallContent(kOfficeBinding, "<office:body/>"), true},
        {"prefix bound on the body itself",
         SmallContent("", "<office:body " + kOfficeBinding + ">" + kOneSlide + "</office:body>"), true},
        {"cut inside the slide", whole.substr(0, whole.find("<draw:page") + 12), false},
        {"cut before the end tag", whole.substr(0, whole.size() - 1), false},
        {"no body", SmallContent(kOfficeBinding, "<office:scripts/>"), false},
        {"office bound elsewhere", SmallContent(Bound("office", "urn:example:office"), "<office:body/>"), false},
        {"office unbound", SmallContent("", "<office:body/>"), false},
        {"rebound on the body", SmallContent(kOfficeBinding, "<office:body " + Bound("office", "urn:example") + "/>"),
         false},
        {"another prefix", SmallContent(kOfficeBinding + " " + Bound("o", kOffice), "<o:body/>"), false},
        {"body not below the root", SmallContent(kOfficeBinding, "<office:text><office:body/></office:text>"), false},
        {"encoding expat does not know",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><office:document-content " + kOfficeBinding +
             "><office:body/></office:document-content>",
         false},
    };
    for (const Case& c : cases) {
        // Staying under the template size means the size rule alone can never keep these cases.
        ASSERT_LT(c.bytes.size(), kContentTemplateSize) << c.name;
        TempDir work;
        WriteFileBytes(work / "content.xml", c.bytes);
        EXPECT_EQ(EnsureContentBody(work.Path(), DocumentKind::Presentation), 0) << c.name;
        EXPECT_EQ(ReadFileBytes(work / "content.xml"),
                  c.keeps ? c.bytes : std::string(ContentTemplate(DocumentKind::Presentation)))
            << c.name;
        // ContentIsSalvaged is true exactly when the original bytes were kept.
        EXPECT_EQ(ContentIsSalvaged(work.Path(), DocumentKind::Presentation), c.keeps) << c.name;
    }
}

// A hostile first entry content.xml/x made a folder where the document belongs.
TEST(ContentFallback, FolderInContentsPlaceIsRemovedAndTheTemplateWritten)
{
    TempDir dir;
    const fs::path work = dir / "work";
    // Here content.xml is a folder holding nested folders, a file, and links to a file and a
    // folder outside the work folder.
    fs::create_directories(work / "content.xml" / "x" / "y");
    WriteFileBytes(work / "content.xml" / "x" / "y" / "z.xml", "<a/>");
    WriteFileBytes(dir / "outside.xml", "keep me");
    fs::create_directory(dir / "outside");
    WriteFileBytes(dir / "outside" / "kept", "kept");
    fs::create_symlink(dir / "outside.xml", work / "content.xml" / "link.xml");
    fs::create_symlink(dir / "outside", work / "content.xml" / "x" / "folder-link");

    // The folder is removed without following its links: the files outside keep their bytes, and
    // the template takes its place.
    EXPECT_EQ(EnsureContentBody(work, DocumentKind::Presentation), 0);

    EXPECT_EQ(ReadFileBytes(work / "content.xml"), std::string(ContentTemplate(DocumentKind::Presentation)));
    EXPECT_FALSE(ContentIsSalvaged(work, DocumentKind::Presentation));
    EXPECT_EQ(ReadFileBytes(dir / "outside.xml"), "keep me");
    EXPECT_EQ(ReadFileBytes(dir / "outside" / "kept"), "kept");
}

// When content.xml is a link to an outside file, the link is replaced by a real 3459-byte template
// file, and the link's target is left untouched.
TEST(ContentFallback, NeverWritesThroughALink)
{
    TempDir dir;
    fs::create_directory(dir / "work");
    WriteFileBytes(dir / "outside.xml", "keep me");
    fs::create_symlink(dir / "outside.xml", dir / "work/content.xml");
    EXPECT_EQ(EnsureContentBody(dir / "work", DocumentKind::Presentation), 0);
    EXPECT_EQ(ReadFileBytes(dir / "outside.xml"), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "work/content.xml"));
    EXPECT_EQ(ReadFileBytes(dir / "work/content.xml").size(), 3459u);
}

// The template is a one-page presentation with a single newline, at index 38 after the
// declaration, and it ends with the root's end tag.
TEST(ContentFallback, TemplateIsWellFormedOnePagePresentation)
{
    const std::string t(ContentTemplate(DocumentKind::Presentation));
    EXPECT_NE(t.find("office:version=\"1.1\"><office:scripts/><office:automatic-styles>"), std::string::npos);
    EXPECT_NE(t.find("<draw:page draw:name=\"page1\" draw:style-name=\"dp1\" draw:master-page-name=\"Default\">"),
              std::string::npos);
    EXPECT_NE(t.find("<presentation:settings presentation:mouse-visible=\"false\"/>"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - 26), "</office:document-content>");
    EXPECT_EQ(t.find('\n'), 38u);
    EXPECT_EQ(t.find('\n', 39), std::string::npos);
}

// The checks of content.xml keep at most 10,000 open elements: the slides before
// the damage are kept through a few thousand, a document nested deeper is not a
// presentation (nothing is kept, the template stands in), and a whole one that
// deep is not taken for well-formed, by the content's checks, the package's, the
// page size's or the manifest's.
TEST(ContentChecks, KeepAtMostTenThousandOpenElements)
{
    // Per case: the depth of nested elements inside the third slide, how many complete slides the
    // prefix reader must keep, and whether the completed document counts as well-formed.
    struct Case
    {
        int nested;
        std::size_t slidesKept;
        bool wellFormed;
    };
    for (const Case c : {Case{5000, 2, true}, Case{10001, 0, false}}) {
        SCOPED_TRACE(c.nested);
        std::string xml = SmallContent(kOfficeBinding, "");
        // Removes the root's end tag so slides and nesting can be appended after the body.
        xml.resize(xml.size() - std::string_view("</office:document-content>").size());
        xml += "<office:body><office:presentation><draw:page draw:name=\"1\"/><draw:page draw:name=\"2\"/>"
               "<draw:page draw:name=\"3\">";
        for (int i = 0; i < c.nested; ++i)
            xml += "<a>";
        TempDir dir;
        // Cut inside the third slide.
        platform::FileHandle out(::open((dir / "cut.xml").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(out.Valid());
        ContentPrefix prefix(out.Fd());
        (void)prefix.Feed(xml.data(), xml.size());
        // At depth 5000 the two closed slides before the cut are kept; at 10001 none are.
        EXPECT_EQ(prefix.Finish(), c.slidesKept);

        // Closing every element and the rest of the tree makes the text complete, so depth alone
        // decides each verdict below.
        for (int i = 0; i < c.nested; ++i)
            xml += "</a>";
        xml += "</draw:page></office:presentation></office:body></office:document-content>";
        WriteFileBytes(dir / "whole.xml", xml);
        platform::FileHandle whole;
        ASSERT_EQ(platform::OpenForRead(dir / "whole.xml", whole), 0);
        const ContentSurvey survey = SurveyContent(whole.Fd());
        EXPECT_EQ(survey.wellFormed, c.wellFormed);
        // units counts the three slides when the document is well-formed, and is 0 otherwise.
        EXPECT_EQ(survey.units, c.wellFormed ? 3u : 0u);
        // The package fallback's pass, with and without the references.
        for (const bool references : {false, true})
            EXPECT_EQ(ScanXmlPart(dir / "whole.xml", references).verdict,
                      c.wellFormed ? XmlVerdict::WellFormed : XmlVerdict::Malformed);

        // The page size read from styles.xml, and the manifest that gets one more entry.
        std::string nested;
        for (int i = 0; i < c.nested; ++i)
            nested += "<a>";
        for (int i = 0; i < c.nested; ++i)
            nested += "</a>";
        // A 28 by 21 cm page layout tied to the Default master page, followed by the nesting. The
        // page size must come back only when the depth stays within the limit.
        WriteFileBytes(dir / "styles.xml",
                       "<office:document-styles " + kOfficeBinding +
                           "><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
                           "fo:page-width=\"28cm\" fo:page-height=\"21cm\"/></style:page-layout>"
                           "<style:master-page style:name=\"Default\" style:page-layout-name=\"pm1\"/>" +
                           nested + "</office:document-styles>");
        platform::FileHandle styles;
        ASSERT_EQ(platform::OpenForRead(dir / "styles.xml", styles), 0);
        EXPECT_EQ(ReadSlidePage(styles.Fd()).has_value(), c.wellFormed);
        fs::create_directories(dir / "package" / "META-INF");
        WriteFileBytes(dir / "package" / "META-INF" / "manifest.xml",
                       "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">" +
                           nested + "</manifest:manifest>");
        // AddManifestEntry takes both the package path and an open descriptor of the package
        // folder.
        platform::FileHandle root(::open((dir / "package").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(root.Valid());
        // Too deep is not well-formed: the package fallback writes a new manifest.
        EXPECT_EQ(AddManifestEntry(dir / "package", root.Fd(), "Pictures/a.png", "image/png"),
                  c.wellFormed ? ManifestAddition::Added : ManifestAddition::NotNeeded);
    }
}

} // namespace
