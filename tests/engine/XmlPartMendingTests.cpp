// XML parts that came out of the container whole but are not well-formed,
// mended in the salvage before the package fallback judges them; what the
// report, the outcome and the log say of them; names renamed as their mended
// references read.
#include "engine/EntryExtraction.h"
#include "engine/FileOutcome.h"
#include "engine/PackageXmlScan.h"
#include "engine/Salvage.h"
#include "engine/XmlMendWords.h"
#include "tests/engine/ReportSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMimetype = "application/vnd.oasis.opendocument.text";
const std::string kDeclarations = " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                                  " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
                                  " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
                                  " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
                                  " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

std::string Content(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + kDeclarations +
           " office:version=\"1.3\"><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

std::string Styles(const std::string& styles)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles" + kDeclarations +
           " office:version=\"1.3\"><office:styles>" + styles + "</office:styles></office:document-styles>";
}

const std::string kMeta = "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><office:meta><dc:title>Fish & chips"
                          "</dc:title></office:meta></office:document-meta>";

struct Salvaged
{
    TempDir dir;
    FileReport report;
    fs::path Work() const { return dir / "work"; }
};

std::unique_ptr<Salvaged> Salvage(const ZipBytes& z, const FreeSpaceCheck& space = {})
{
    auto s = std::make_unique<Salvaged>();
    WriteFileBytes(s->dir / "in.odt", z.Bytes());
    NoProgress progress;
    s->report = SalvageFile(s->dir / "in.odt", s->Work(), NeverStop{}, progress, space);
    return s;
}

bool WellFormed(const fs::path& part)
{
    return IsWellFormedXml(ReadFileBytes(part));
}

const MendedPart* PartNamed(const FileReport& report, const std::string& path)
{
    for (const MendedPart& part : report.xmlParts) {
        if (part.path == path)
            return &part;
    }
    return nullptr;
}

// Every XML part of a package and of an embedded object, each with one fault,
// comes back mended: nothing is removed or replaced, and every mend is told.
TEST(XmlPartMending, EveryPartOfThePackageAndOfItsObjectsIsMendedInPlace)
{
    ZipBytes z;
    z.Stored("mimetype", kMimetype)
        .Deflated("content.xml", Content("<text:p text:style-name=\"P1\">One &amp; two &amp three</text:p>"))
        .Deflated("styles.xml", Styles("<style:style style:name=\"P1\" style:name=\"P1\"/>"))
        .Deflated("meta.xml", kMeta)
        .Deflated("settings.xml", "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:"
                                  "office:1.0\"><office:settings></office:document-settings>")
        .Deflated("Object 1/content.xml", Content("<text:p>caf\xE9</text:p>"))
        .Deflated("META-INF/manifest.xml",
                  "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                  "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" +
                      std::string(kMimetype) +
                      "\"/><manifest:file-entry manifest:full-path=\"Object 1/\" "
                      "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
                      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
                      "</manifest:manifest>");
    const auto s = Salvage(z);
    const std::vector<std::string> parts = {
        "META-INF/manifest.xml", "Object 1/content.xml", "content.xml", "meta.xml", "settings.xml", "styles.xml"};
    ASSERT_EQ(s->report.xmlParts.size(), parts.size());
    for (const std::string& path : parts) {
        const MendedPart* part = PartNamed(s->report, path);
        ASSERT_NE(part, nullptr) << path;
        EXPECT_EQ(part->status, XmlMendStatus::Mended) << path;
        EXPECT_EQ(part->mends.size(), 1u) << path;
        EXPECT_TRUE(WellFormed(s->Work() / path)) << path;
    }
    EXPECT_EQ(s->report.content, ContentState::Complete);
    EXPECT_EQ(CountOf(s->report, EntryOutcome::RemovedXml), 0u);
    EXPECT_EQ(ReadFileBytes(s->Work() / "content.xml"),
              Content("<text:p text:style-name=\"P1\">One &amp; two &amp;amp three</text:p>"));
    const FileOutcome outcome = OutcomeOf(s->report);
    EXPECT_EQ(outcome.verdict, FileVerdict::Repaired);
    EXPECT_EQ(outcome.sentence, "repaired: 6 faults in 6 XML parts mended");
}

// A mend that takes away text or an attribute makes the repair one with
// losses and says what went; the save keeps the words.
TEST(XmlPartMending, WhatTheMendsTookAwayIsALoss)
{
    ZipBytes z;
    z.Stored("mimetype", kMimetype)
        .Deflated("content.xml", Content("<text:p text:style-name=\"P1\" text:style-name=\"P2\">x\x01y</text:p>"))
        .Deflated("styles.xml", Styles("<style:style style:name=\"P1\"/>&"));
    const auto s = Salvage(z);
    FileOutcome outcome = OutcomeOf(s->report);
    EXPECT_EQ(outcome.verdict, FileVerdict::RepairedWithLosses);
    EXPECT_EQ(outcome.sentence, "repaired with losses: 2 faults in content.xml mended (1 character of text and 1 "
                                "attribute removed), 1 fault in styles.xml mended");
    SaveReport save;
    save.written = true;
    save.container = "/out/NOVRAK_in.odt";
    AddSave(outcome, save, [](std::string_view bytes) { return std::string(bytes); });
    EXPECT_EQ(outcome.sentence, "repaired with losses: 2 faults in content.xml mended (1 character of text and 1 "
                                "attribute removed), 1 fault in styles.xml mended");

    // A repair with nothing taken stays "repaired" after its save, its mends told.
    ZipBytes clean;
    clean.Stored("mimetype", kMimetype).Deflated("content.xml", Content("<text:p>a & b</text:p>"));
    const auto c = Salvage(clean);
    FileOutcome repaired = OutcomeOf(c->report);
    AddSave(repaired, save, [](std::string_view bytes) { return std::string(bytes); });
    EXPECT_EQ(repaired.verdict, FileVerdict::Repaired);
    EXPECT_EQ(repaired.sentence, "repaired: 1 fault in content.xml mended");
}

// The log tells each mended part in the outcome's words with its mends' places,
// red when the mends took something away, black otherwise.
TEST(XmlPartMending, TheLogTellsEachPartAndItsMends)
{
    ZipBytes z;
    z.Stored("mimetype", kMimetype)
        .Deflated("content.xml", Content("<text:p>a & b\x02</text:p>"))
        .Deflated("styles.xml", Styles("<style:style style:name=\"P1\">"));
    const auto s = Salvage(z);
    LogLines lines;
    LogRepairOutcome(lines, u"in.odt", s->report, OutcomeOf(s->report));
    std::vector<std::pair<std::string, ColorRef>> mendLines;
    for (const LogLine& line : lines.Lines()) {
        const std::string text = platform::ToUtf8(line.text);
        if (text.find(" mended") != std::string::npos)
            mendLines.emplace_back(text, line.colour);
    }
    ASSERT_EQ(mendLines.size(), 2u);
    EXPECT_EQ(mendLines[0].first,
              "in.odt 2 faults in content.xml mended (1 character of text removed): line 2, column 375: an \"&\" that "
              "begins no reference written as \"&amp;\"; line 2, column 378: a character XML forbids removed "
              "(U+0002)....\r\n");
    EXPECT_EQ(mendLines[0].second, kLogRed);
    EXPECT_EQ(mendLines[1].first.rfind("in.odt 1 fault in styles.xml mended: line 2, column ", 0), 0u)
        << mendLines[1].first;
    EXPECT_EQ(mendLines[1].second, kLogBlack);
}

// A part the mender gives up on keeps the old rules: a styles.xml that is no XML
// at all is removed, and the report says why it was not mended.
TEST(XmlPartMending, APartBeyondMendingFallsToThePackageRules)
{
    ZipBytes z;
    z.Stored("mimetype", kMimetype)
        .Deflated("content.xml", Content("<text:p>whole</text:p>"))
        .Deflated("styles.xml", IncompressibleBytes(300));
    const auto s = Salvage(z);
    ASSERT_EQ(s->report.xmlParts.size(), 1u);
    EXPECT_EQ(s->report.xmlParts[0].status, XmlMendStatus::GaveUp);
    EXPECT_EQ(XmlGiveUpWords(s->report.xmlParts[0].reason), "no element at all");
    EXPECT_FALSE(fs::exists(s->Work() / "styles.xml"));
    EXPECT_EQ(EntryNamed(s->report, "styles.xml")->outcome, EntryOutcome::RemovedXml);
    EXPECT_EQ(OutcomeOf(s->report).sentence, "repaired with losses: 1 damaged part removed");
}

// A mended part is written under the free-space reserve like every other; a
// failure there is this machine's, named with the part.
TEST(XmlPartMending, TheMendedPartIsWrittenUnderTheReserve)
{
    ZipBytes z;
    z.Stored("mimetype", kMimetype).Deflated("content.xml", Content("<text:p>a & b</text:p>"));
    // Only the write of the mended part, of its own size, finds the disk full.
    const std::size_t mendedSize = Content("<text:p>a &amp; b</text:p>").size();
    const auto s = Salvage(z, [mendedSize](int, std::uint64_t more) { return more == mendedSize ? ENOSPC : 0; });
    ASSERT_EQ(s->report.failures.size(), 1u);
    EXPECT_EQ(s->report.failures[0].kind, LocalFailure::Kind::NoSpace);
    EXPECT_EQ(s->report.failures[0].entry, "content.xml");
    EXPECT_EQ(VerdictOf(s->report), FileVerdict::NotRepaired);
}

// A picture whose name holds a control character (and whose reference, written
// raw, made content.xml malformed) is renamed as the mended reference reads and
// stays shown; one nothing refers to is removed as before.
TEST(XmlPartMending, ANameXmlCannotCarryIsRenamedAsItsReferenceIsMended)
{
    const std::string picture = IncompressibleBytes(200);
    ZipBytes z;
    z.Stored("mimetype", kMimetype)
        .Deflated("content.xml", Content("<text:p><draw:frame><draw:image xlink:href=\"Pictures/bo\x01"
                                         "ats.png\"/></draw:frame></text:p>"))
        .Stored("Pictures/bo\x01"
                "ats.png",
                picture)
        .Stored("Pictures/stray\x02.png", picture);
    const auto s = Salvage(z);
    ASSERT_EQ(s->report.renamed.size(), 1u);
    EXPECT_EQ(s->report.renamed[0].from, "Pictures/bo\x01"
                                         "ats.png");
    EXPECT_EQ(s->report.renamed[0].to, "Pictures/boats.png");
    EXPECT_EQ(ReadFileBytes(s->Work() / "Pictures/boats.png"), picture);
    EXPECT_TRUE(s->report.picturesReplaced.empty());
    EXPECT_EQ(EntryNamed(s->report, "Pictures/stray\x02.png")->outcome, EntryOutcome::RemovedName);
    const std::string manifest = ReadFileBytes(s->Work() / "META-INF/manifest.xml");
    EXPECT_NE(manifest.find("manifest:full-path=\"Pictures/boats.png\""), std::string::npos);
    EXPECT_EQ(OutcomeOf(s->report).sentence,
              "repaired with losses: 1 damaged part removed, 1 fault in content.xml mended, 1 part renamed");
}

} // namespace
