// Recoveries beyond the local-header scan: rows from central directory records
// (and the records whose data could not be used, reported all the same), the
// slides before the damage of a cut or broken content.xml, stored entries with a
// descriptor or no data, and the CRC-32 check of every extracted entry.

#include "engine/ContentTemplate.h"
#include "engine/FileOutcome.h"
#include "engine/Salvage.h"
#include "tests/engine/ReportSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::uint32_t Crc(std::string_view data)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Varied letters, so that a slide's text does not shrink to nothing when deflated.
std::string Words(std::size_t size, std::uint32_t seed)
{
    std::string s;
    while (s.size() < size) {
        seed = seed * 1103515245u + 12345u;
        s += static_cast<char>('a' + (seed >> 16) % 26);
        if ((seed >> 8) % 7 == 0)
            s += ' ';
    }
    return s;
}

// A content.xml with automatic styles and `slides` pages; starts[i] is where page
// i begins, ends[i] where it ends, stylesAt somewhere inside the automatic styles.
struct Content
{
    std::string xml;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
    std::size_t stylesAt = 0;
};

Content MakeContent(int slides)
{
    Content c;
    c.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" office:version=\"1.2\">"
            "<office:automatic-styles>";
    for (int i = 0; i < 40; ++i)
        c.xml += "<style:style style:name=\"P" + std::to_string(i) + "\" style:family=\"paragraph\"/>";
    c.stylesAt = c.xml.size() - 30;
    c.xml += "</office:automatic-styles><office:body><office:presentation>";
    for (int i = 1; i <= slides; ++i) {
        c.starts.push_back(c.xml.size());
        c.xml += "<draw:page draw:name=\"page" + std::to_string(i) + "\"><draw:frame><draw:text-box><text:p>" +
                 Words(3000, static_cast<std::uint32_t>(i)) + "</text:p></draw:text-box></draw:frame></draw:page>";
        c.ends.push_back(c.xml.size());
    }
    c.xml += "<presentation:settings xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\"/>"
             "</office:presentation></office:body></office:document-content>";
    return c;
}

// Raw DEFLATE of data's first `length` bytes, flushed to a byte boundary but not
// finished: inflating it gives exactly those bytes and then wants more input.
std::string DeflatePrefix(std::string_view data, std::size_t length)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(compressBound(static_cast<uLong>(length)) + 64, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(length);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return out;
}

LocalHeaderFields Fields(std::string name, std::uint16_t method, std::string_view data, std::size_t packedSize)
{
    LocalHeaderFields f;
    f.name = std::move(name);
    f.method = method;
    f.crc = Crc(data);
    f.compressedSize = static_cast<std::uint32_t>(packedSize);
    f.uncompressedSize = static_cast<std::uint32_t>(data.size());
    return f;
}

struct Repaired
{
    FileReport report;
    std::string content; // the work folder's content.xml
    TempDir dir;
    fs::path Work() const { return dir / "work"; }
};

// Salvages bytes as a damaged file into a fresh work folder.
std::unique_ptr<Repaired> Repair(const std::string& bytes)
{
    auto r = std::make_unique<Repaired>();
    const fs::path source = r->dir / "in.odp";
    WriteFileBytes(source, bytes);
    NoProgress progress;
    r->report = SalvageFile(source, r->Work(), NeverStop{}, progress);
    EXPECT_TRUE(r->report.failures.empty());
    if (r->report.workFolderMade)
        r->content = ReadFileBytes(r->Work() / "content.xml");
    return r;
}

// The entries of the report that central directory records gave.
std::vector<const EntryReport*> FromRecords(const FileReport& report)
{
    std::vector<const EntryReport*> entries;
    for (const EntryReport& e : report.entries) {
        if (e.source == EntrySource::CentralDirectory)
            entries.push_back(&e);
    }
    return entries;
}

bool WellFormed(const std::string& xml)
{
    XML_Parser p = XML_ParserCreate(nullptr);
    const bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok;
}

// The offsets of every central directory record in bytes.
std::vector<std::size_t> CentralRecords(const std::string& bytes)
{
    std::vector<std::size_t> at;
    for (std::size_t i = bytes.find("PK\x01\x02"); i != std::string::npos; i = bytes.find("PK\x01\x02", i + 1))
        at.push_back(i);
    return at;
}

const std::string kStyles = "<?xml version=\"1.0\"?><office:document-styles "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";

// mimetype, content.xml (deflated), styles.xml, then the central directory.
std::string WholeContainer(const Content& c)
{
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation")
        .Deflated("content.xml", c.xml)
        .Deflated("styles.xml", kStyles)
        .CentralDirectory();
    return z.Bytes();
}

TEST(CentralDirectoryAssistance, ZeroedContentSignatureWithIntactDirectoryLosesNothing)
{
    const Content c = MakeContent(3);
    std::string bytes = WholeContainer(c);
    const std::size_t header = bytes.find("PK\x03\x04", 1);
    ASSERT_EQ(bytes.substr(header + 30, 11), "content.xml");
    bytes.replace(header, 4, std::string(4, '\0'));

    const auto r = Repair(bytes);
    ASSERT_EQ(r->report.entries.size(), 3u);
    EXPECT_EQ(r->report.entries[2].name, "content.xml") << "after the scanned rows";
    EXPECT_EQ(r->report.entries[2].source, EntrySource::CentralDirectory);
    EXPECT_EQ(r->report.entries[2].outcome, EntryOutcome::Extracted);
    EXPECT_EQ(r->content, c.xml);
    EXPECT_EQ(r->report.content, ContentState::Complete);
    EXPECT_EQ(r->report.contentUnits, 3u);
    ASSERT_NE(EntryNamed(r->report, "content.xml"), nullptr);
    EXPECT_EQ(EntryNamed(r->report, "content.xml")->checksum, ChecksumState::Matched);
    EXPECT_EQ(VerdictOf(r->report), FileVerdict::Repaired);
}

// A record whose own local header agrees with it, but whose data does not check
// out, adds no row; the report lists its entry once as not verified. A record
// that does not even agree with a local header is no entry of the file.
TEST(CentralDirectoryAssistance, RecordsThatDoNotCheckOutAddNoRow)
{
    const Content c = MakeContent(2);
    const std::string whole = WholeContainer(c);
    const std::size_t header = whole.find("PK\x03\x04", 1);
    const std::size_t contentRecord = CentralRecords(whole).at(1);
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
        bool listed; // as content.xml, not verified: a record names an entry even when its header is not found
    };
    const std::vector<Case> cases = {
        {"its data fails the record's checksum", [&](std::string& b) { b[header + 30 + 11 + 40] ^= 0x55; }, true},
        {"its offset points past the end of the file",
         [&](std::string& b) {
             std::string offset;
             PutU32(offset, 0xFFFFFF00u);
             b.replace(contentRecord + 42, 4, offset);
         },
         true},
        {"its uncompressed size is 4 GiB",
         [&](std::string& b) {
             std::string size;
             PutU32(size, 0xFFFFFFFFu);
             b.replace(contentRecord + 24, 4, size);
         },
         false},
        {"its local header carries another name", [&](std::string& b) { b[header + 30] = 'C'; }, true},
        {"the record is cut by the end of the file", [&](std::string& b) { b.resize(contentRecord + 50); }, false},
    };
    for (const Case& k : cases) {
        std::string bytes = whole;
        bytes.replace(header, 4, std::string(4, '\0'));
        k.damage(bytes);
        const auto r = Repair(bytes);
        const std::vector<const EntryReport*> fromRecords = FromRecords(r->report);
        ASSERT_EQ(fromRecords.size(), k.listed ? 1u : 0u) << k.what;
        if (k.listed) {
            EXPECT_EQ(fromRecords[0]->name, "content.xml") << k.what;
            EXPECT_EQ(fromRecords[0]->outcome, EntryOutcome::NotVerified) << k.what;
            EXPECT_EQ(fromRecords[0]->checksum, ChecksumState::Unknown) << k.what;
        }
        EXPECT_EQ(r->report.content, ContentState::Template) << k.what;
        EXPECT_EQ(VerdictOf(r->report), FileVerdict::RepairedWithLosses) << k.what;
    }
}

TEST(CentralDirectoryAssistance, NameFoundByTheScanGetsNoSecondRow)
{
    const Content c = MakeContent(1);
    const auto r = Repair(WholeContainer(c));
    ASSERT_EQ(r->report.entries.size(), 3u);
    for (const EntryReport& entry : r->report.entries)
        EXPECT_EQ(entry.source, EntrySource::LocalHeader) << entry.name;
}

TEST(CentralDirectoryAssistance, ManyRecordsOnOneDamagedEntryAreCheckedOnce)
{
    // A megabyte entry whose header signature is zeroed and whose data is damaged,
    // a whole entry after it, and twenty thousand records of the first's name
    // pointing at it.
    const std::string data = IncompressibleBytes(1 << 20, 7);
    ZipBytes z;
    z.Stored("Pictures/big.bin", data);
    std::string bytes = z.Bytes();
    bytes.replace(0, 4, std::string(4, '\0'));
    bytes[100] ^= 1;
    bytes += ZipBytes().Stored("mimetype", "application/vnd.oasis.opendocument.presentation").Bytes();
    std::string record = ZipBytes().Stored("Pictures/big.bin", data).CentralDirectory().Bytes();
    record = record.substr(30 + 16 + data.size(), 46 + 16);
    for (int i = 0; i < 20000; ++i)
        bytes += record;
    const auto start = std::chrono::steady_clock::now();
    const auto r = Repair(bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(r->report.entries.size(), 2u) << "the damaged entry is listed once";
    EXPECT_EQ(r->report.entries[0].name, "mimetype");
    EXPECT_EQ(r->report.entries[1].name, "Pictures/big.bin");
    EXPECT_EQ(r->report.entries[1].source, EntrySource::CentralDirectory);
    EXPECT_EQ(r->report.entries[1].outcome, EntryOutcome::NotVerified);
    EXPECT_EQ(LossesOf(r->report).partsLost, std::vector<std::string>{"Pictures/big.bin"});
}

TEST(CentralDirectoryAssistance, DeflatedEntryWithoutSizesOrDescriptorComesFromItsRecord)
{
    const std::string data = Words(5000, 3);
    const std::string packed = RawDeflate(data);
    LocalHeaderFields f = Fields("Pictures/notes.txt", 8, data, packed.size());
    ZipBytes z;
    z.Local(f, packed).CentralDirectory();
    std::string bytes = z.Bytes();
    // The header as a streaming writer leaves it: flag bit 3, zero sizes, no CRC-32.
    std::string zeroes(12, '\0');
    bytes.replace(14, 12, zeroes);
    bytes[6] = 0x08;
    const auto r = Repair(bytes);
    ASSERT_EQ(r->report.entries.size(), 1u);
    EXPECT_EQ(r->report.entries[0].source, EntrySource::CentralDirectory);
    EXPECT_EQ(r->report.entries[0].outcome, EntryOutcome::Extracted);
    EXPECT_EQ(r->report.entries[0].checksum, ChecksumState::Matched);
    EXPECT_EQ(ReadFileBytes(r->Work() / "Pictures" / "notes.txt"), data);
}

struct CutCase
{
    const char* what;
    std::size_t cutAt; // uncompressed bytes that survive
    ContentState state;
    std::size_t slides;
};

TEST(SlidesBeforeTheDamage, ContentCutByTheEndOfTheFile)
{
    const Content c = MakeContent(3);
    const std::string full = RawDeflate(c.xml);
    const std::vector<CutCase> cases = {
        {"inside the third of three slides", c.starts[2] + 1500, ContentState::Partial, 2},
        {"inside the second of three slides", c.starts[1] + 1500, ContentState::Partial, 1},
        {"right after the second slide's end tag", c.ends[1], ContentState::Partial, 2},
        {"inside the first slide", c.starts[0] + 1500, ContentState::Template, 1},
        {"inside the automatic styles", c.stylesAt, ContentState::Template, 1},
    };
    for (const CutCase& k : cases) {
        ZipBytes z;
        z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation")
            .Deflated("styles.xml", kStyles)
            .Local(Fields("content.xml", 8, c.xml, full.size()), DeflatePrefix(c.xml, k.cutAt));
        const auto r = Repair(z.Bytes());
        EXPECT_EQ(r->report.content, k.state) << k.what;
        EXPECT_EQ(r->report.contentUnits, k.slides) << k.what;
        EXPECT_TRUE(WellFormed(r->content)) << k.what;
        if (k.state == ContentState::Partial) {
            EXPECT_EQ(r->content.substr(0, c.ends[k.slides - 1]), c.xml.substr(0, c.ends[k.slides - 1])) << k.what;
            EXPECT_EQ(r->content.substr(c.ends[k.slides - 1]),
                      "</office:presentation></office:body></office:document-content>")
                << k.what;
        } else {
            EXPECT_EQ(r->content, ContentTemplate(DocumentKind::Presentation)) << k.what;
        }
        ASSERT_NE(EntryNamed(r->report, "content.xml"), nullptr);
        EXPECT_EQ(EntryNamed(r->report, "content.xml")->outcome, EntryOutcome::DataPastEnd) << k.what;
    }
}

TEST(SlidesBeforeTheDamage, BrokenStreamUnsizedStreamAndMalformedDocument)
{
    const Content c = MakeContent(3);
    const std::size_t mid = c.starts[2] + 1000;
    const std::string full = RawDeflate(c.xml);
    {
        // The stream breaks mid-body: an invalid block follows the first part; the sizes claim the whole.
        std::string broken = DeflatePrefix(c.xml, mid) + std::string(64, '\xFF');
        ZipBytes z;
        z.Local(Fields("content.xml", 8, c.xml, broken.size()), broken).Stored("styles.xml", kStyles);
        const auto r = Repair(z.Bytes());
        EXPECT_EQ(r->report.content, ContentState::Partial);
        EXPECT_EQ(r->report.contentUnits, 2u);
        EXPECT_EQ(EntryNamed(r->report, "content.xml")->outcome, EntryOutcome::Damaged);
        EXPECT_TRUE(fs::exists(r->Work() / "styles.xml"));
    }
    {
        // Zero sizes, flag bit 3 and no descriptor before the next header: no row,
        // the stream is inflated from its data as far as it goes.
        LocalHeaderFields f = Fields("content.xml", 8, "", 0);
        f.flags = 0x0008;
        f.crc = 0;
        ZipBytes z;
        z.Local(f, DeflatePrefix(c.xml, mid)).Stored("styles.xml", kStyles);
        const auto r = Repair(z.Bytes());
        ASSERT_EQ(r->report.entries.size(), 2u) << "styles.xml, then content.xml, which had no row";
        EXPECT_EQ(r->report.entries[1].name, "content.xml");
        EXPECT_EQ(r->report.entries[1].outcome, EntryOutcome::Damaged);
        EXPECT_EQ(r->report.content, ContentState::Partial);
        EXPECT_EQ(r->report.contentUnits, 2u);
        EXPECT_TRUE(WellFormed(r->content));
    }
    {
        // Inflates whole, but the third slide holds an error: mended in place, every slide kept.
        std::string bad = c.xml;
        bad.insert(c.starts[2] + 200, "<oops>");
        ZipBytes z;
        z.Deflated("content.xml", bad);
        const auto r = Repair(z.Bytes());
        EXPECT_EQ(r->report.content, ContentState::Complete);
        EXPECT_EQ(r->report.contentUnits, 3u);
        EXPECT_EQ(r->content.substr(0, c.starts[2] + 200), c.xml.substr(0, c.starts[2] + 200));
        EXPECT_EQ(EntryNamed(r->report, "content.xml")->outcome, EntryOutcome::Extracted);
        ASSERT_EQ(r->report.xmlParts.size(), 1u);
        EXPECT_EQ(r->report.xmlParts[0].path, "content.xml");
        EXPECT_EQ(r->report.xmlParts[0].status, XmlMendStatus::Mended);
        EXPECT_EQ(r->report.xmlParts[0].mends.size(), 1u) << "<oops> closed before its slide's end tag";
    }
    {
        // Inflates whole, with more faults in the third slide than the mender
        // takes on: the slides before the first of them are kept.
        std::string bad = c.xml;
        bad.insert(c.starts[2] + 200, std::string(kMaxXmlMends + 1, '&'));
        ZipBytes z;
        z.Deflated("content.xml", bad);
        const auto r = Repair(z.Bytes());
        EXPECT_EQ(r->report.content, ContentState::Partial);
        EXPECT_EQ(r->report.contentUnits, 2u);
        EXPECT_EQ(r->content.substr(0, c.ends[1]), c.xml.substr(0, c.ends[1]));
        EXPECT_EQ(EntryNamed(r->report, "content.xml")->outcome, EntryOutcome::RemovedXml)
            << "written, then replaced by its slides before the error";
        ASSERT_EQ(r->report.xmlParts.size(), 1u);
        EXPECT_EQ(r->report.xmlParts[0].status, XmlMendStatus::GaveUp);
        EXPECT_EQ(r->report.xmlParts[0].reason, XmlGiveUp::TooManyMends);
    }
}

TEST(SlidesBeforeTheDamage, WholeDocumentIsCompleteWithItsSlideCount)
{
    const Content c = MakeContent(3);
    const auto r = Repair(WholeContainer(c));
    EXPECT_EQ(r->report.content, ContentState::Complete);
    EXPECT_EQ(r->report.contentUnits, 3u);
    EXPECT_EQ(r->content, c.xml);
}

TEST(StoredEntriesTheScanPassedOver, DescriptorSizesAndEmptyFiles)
{
    const std::string data = "encrypted-looking bytes";
    LocalHeaderFields f = Fields("Pictures/secret.bin", 0, "", 0);
    f.flags = 0x0008;
    f.crc = 0;
    ZipBytes z;
    z.Local(f, data)
        .Descriptor(Crc(data), static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(data.size()))
        .Local(Fields("Configurations2/accelerator/current.xml", 0, "", 0), "")
        .Deflated("content.xml", MakeContent(1).xml);
    const auto r = Repair(z.Bytes());
    EXPECT_EQ(ReadFileBytes(r->Work() / "Pictures" / "secret.bin"), data);
    const fs::path empty = r->Work() / "Configurations2" / "accelerator" / "current.xml";
    ASSERT_TRUE(fs::is_regular_file(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_EQ(CountOf(r->report, EntryOutcome::Extracted), 3u);
    EXPECT_EQ(EntryNamed(r->report, "Pictures/secret.bin")->checksum, ChecksumState::Matched);
    EXPECT_EQ(EntryNamed(r->report, "Configurations2/accelerator/current.xml")->checksum, ChecksumState::Matched);
}

TEST(ChecksumCheck, MismatchIsKeptAndReported)
{
    const std::string picture = IncompressibleBytes(5000, 2);
    const std::string text = Words(4000, 5);
    LocalHeaderFields wrongStored = Fields("Pictures/a.png", 0, picture, picture.size());
    wrongStored.crc ^= 1;
    const std::string packed = RawDeflate(text);
    LocalHeaderFields wrongDeflated = Fields("b.xml", 8, text, packed.size());
    wrongDeflated.crc ^= 1;
    LocalHeaderFields unknown = Fields("c.txt", 0, "abc", 3);
    unknown.flags = 0x0008; // sizes in the header, its CRC-32 only in a descriptor it lacks
    ZipBytes z;
    z.Local(wrongStored, picture).Local(wrongDeflated, packed).Stored("d.txt", "fine").Local(unknown, "abc");
    const auto r = Repair(z.Bytes());
    EXPECT_EQ(ReadFileBytes(r->Work() / "Pictures" / "a.png"), picture) << "kept as it is";
    EXPECT_EQ(ReadFileBytes(r->Work() / "b.xml"), text);
    EXPECT_EQ(LossesOf(r->report).checksumMismatches, (std::vector<std::string>{"Pictures/a.png", "b.xml"}));
    EXPECT_EQ(EntryNamed(r->report, "Pictures/a.png")->checksum, ChecksumState::Mismatched);
    EXPECT_EQ(EntryNamed(r->report, "b.xml")->checksum, ChecksumState::Mismatched);
    EXPECT_EQ(EntryNamed(r->report, "d.txt")->checksum, ChecksumState::Matched);
    EXPECT_EQ(EntryNamed(r->report, "c.txt")->checksum, ChecksumState::Unknown);
}

// A whole presentation is repaired without losses; one entry whose CRC-32 does
// not match makes it repaired with losses, and that entry is named.
TEST(ChecksumCheck, MismatchMakesTheFileRepairedWithLosses)
{
    const Content c = MakeContent(2);
    for (const bool mismatch : {false, true}) {
        const std::string picture = IncompressibleBytes(5000, 4);
        LocalHeaderFields fields = Fields("Pictures/a.png", 0, picture, picture.size());
        if (mismatch)
            fields.crc ^= 1;
        ZipBytes z;
        z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation")
            .Deflated("content.xml", c.xml)
            .Deflated("styles.xml", kStyles)
            .Local(fields, picture)
            .CentralDirectory();
        const auto r = Repair(z.Bytes());
        EXPECT_EQ(EntryNamed(r->report, "Pictures/a.png")->checksum,
                  mismatch ? ChecksumState::Mismatched : ChecksumState::Matched);
        EXPECT_EQ(VerdictOf(r->report), mismatch ? FileVerdict::RepairedWithLosses : FileVerdict::Repaired)
            << OutcomeOf(r->report).sentence;
        EXPECT_EQ(LossesOf(r->report).checksumMismatches,
                  mismatch ? std::vector<std::string>{"Pictures/a.png"} : std::vector<std::string>{});
    }
}

} // namespace
