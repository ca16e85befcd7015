// The salvage scanner over hand-assembled containers: which local headers become
// rows, with which sizes, names and data offsets; and how the salvage of a file
// opens it, holds it and tells a file it cannot open or read.

#include "engine/EntryTime.h"
#include "engine/Salvage.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvageScanner.h"
#include "engine/ScanReader.h"
#include "tests/engine/ReportSupport.h"
#include "tests/engine/ScanSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One scanned row as the tests compare it: the row text with backslashes between folder names,
// both sizes, and where the entry's data starts in the file. The defaulted == lets whole vectors
// of rows be compared in one EXPECT_EQ.
struct Row
{
    std::string name; // as UTF-8
    std::uint64_t compressed;
    std::uint64_t uncompressed;
    std::uint64_t dataOffset;
    bool operator==(const Row&) const = default;
};

// Prints a row for gtest, so a failed comparison shows e.g. {mimetype, 47, 47, @38} instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "{" << r.name << ", " << r.compressed << ", " << r.uncompressed << ", @" << r.dataOffset << "}";
}

// What one scan of an in-memory file yields: whether it opened, the row texts, the raw records
// with their names as stored bytes, and the scan summary.
struct ScanResult
{
    bool ok;
    std::vector<Row> rows; // the row texts, "\\" between folder names
    // Copies of the table's records, kept because the table is destroyed when Scan returns.
    std::vector<SalvagedEntry> records;
    ScanSummary summary;
};

// Pairs each record's sizes and data offset with the table's text for the same index, in table
// order.
std::vector<Row> RowsOf(const EntryTable& table)
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < table.Count(); ++i) {
        const SalvagedEntry& e = table.Record(i);
        rows.push_back(Row{platform::ToUtf8(table.Name(i)), e.compressedSize, e.uncompressedSize, e.dataOffset});
    }
    return rows;
}

// Writes the bytes to a fresh temporary "in.odp" and scans it through ScanFile, the same exclusive
// open the salvage uses. The file, handle and table all go out of scope here, so everything a test
// needs is copied out first.
ScanResult Scan(const std::string& bytes)
{
    TempDir dir;
    const auto path = dir / "in.odp";
    WriteFileBytes(path, bytes);
    ScannedFile scanned = ScanFile(path);
    ScanResult result;
    // Rows and records are still read after a failed open; they are then empty.
    result.ok = scanned.openError == 0;
    result.rows = RowsOf(scanned.table);
    for (std::size_t i = 0; i < scanned.table.Count(); ++i)
        result.records.push_back(scanned.table.Record(i));
    result.summary = std::move(scanned.summary);
    return result;
}

// A stop request that never stops, but runs an action the first time the
// salvage asks it (which the scan does before it reads anything).
class OnFirstLook final : public IStopRequest
{
public:
    explicit OnFirstLook(std::function<void()> action)
        : m_action(std::move(action))
    {
    }
    // The action is moved out and m_action cleared before it runs. A moved-from std::function is
    // left in an unspecified state, so the explicit nullptr is what makes any later call, even one
    // made from inside the action, find nothing to run.
    bool StopRequested() const override
    {
        if (m_action) {
            const auto action = std::move(m_action);
            m_action = nullptr;
            action();
        }
        return false;
    }

private:
    // Mutable because StopRequested is const in the interface, yet it must use up the action.
    mutable std::function<void()> m_action;
};

// Sets only name, method and both sizes; flags, CRC and the other fields keep their
// LocalHeaderFields defaults unless a case sets them afterwards.
LocalHeaderFields Header(const std::string& name, std::uint16_t method, std::uint32_t c, std::uint32_t u)
{
    LocalHeaderFields f;
    f.name = name;
    f.method = method;
    f.compressedSize = c;
    f.uncompressedSize = u;
    return f;
}

TEST(SalvageScanner, IntactContainerGivesOneRowPerLocalHeaderInFileOrder)
{
    ZipBytes zip;
    zip.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    zip.Deflated("Pictures/a.png", std::string(500, 'a'));
    zip.Deflated("content.xml", "<x/>");
    zip.CentralDirectory();
    const ScanResult r = Scan(zip.Bytes());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.rows.size(), 3u);
    // Data offset 38 is the 30-byte fixed part of a local header plus the 8-byte name; both sizes
    // are the 47 bytes of the stored text.
    EXPECT_EQ(r.rows[0], (Row{"mimetype", 47, 47, 38}));
    EXPECT_EQ(r.rows[1].name, "Pictures\\a.png");
    EXPECT_EQ(r.rows[1].uncompressed, 500u);
    EXPECT_EQ(r.rows[2].name, "content.xml");
    EXPECT_EQ(r.summary.localHeaders, 3u);
    EXPECT_EQ(r.summary.readError, 0);
    EXPECT_FALSE(r.summary.stopped);
    EXPECT_TRUE(r.summary.unusedRecords.empty()) << "every record's entry has its row";
}

TEST(SalvageScanner, FindsTheFirstHeaderAfterGarbageOfAnyLength)
{
    // Includes "PK" and "PK\x03", partial signatures that must not throw the search off, and a
    // 70,000-byte run of 'P'.
    for (const std::string& garbage :
         std::vector<std::string>{"x", "PK", "PK\x03", "garbage!", std::string(70000, 'P')}) {
        ZipBytes zip;
        zip.Raw(garbage).Stored("a.txt", "hello");
        const ScanResult r = Scan(zip.Bytes());
        ASSERT_EQ(r.rows.size(), 1u) << garbage.size();
        // The offset is the garbage length plus 30 fixed header bytes plus the 5-byte name, e.g. 8
        // + 35 = 43 for "garbage!".
        EXPECT_EQ(r.rows[0], (Row{"a.txt", 5, 5, garbage.size() + 35}));
    }
}

struct LayoutCase
{
    const char* what;
    std::string bytes;
    std::vector<Row> rows;
};

std::vector<LayoutCase> LayoutCases()
{
    std::vector<LayoutCase> cases;
    {
        ZipBytes z;
        // "Pictures/" takes 30 + 9 bytes with no data, and the unnamed header takes 30 plus 3 data
        // bytes, so the data of "b" starts at 39 + 33 + 31 = 103.
        z.Local(Header("Pictures/", 0, 0, 0), "").Local(Header("", 0, 3, 3), "abc").Stored("b", "x");
        cases.push_back(
            {"a folder entry and an empty name leave no row", z.Bytes(), {{"b", 1, 1, 30 + 9 + 30 + 3 + 30 + 1}}});
    }
    {
        ZipBytes z;
        z.DeflatedWithDescriptor("content.xml", std::string(300, 'c'));
        // The expected compressed size comes from deflating the same text here, since only the
        // descriptor carries it.
        const std::uint32_t packed = static_cast<std::uint32_t>(RawDeflate(std::string(300, 'c')).size());
        cases.push_back({"sizes come from the signed descriptor", z.Bytes(), {{"content.xml", packed, 300, 41}}});
    }
    {
        ZipBytes z;
        const std::string packed = RawDeflate(std::string(300, 'c'));
        // Method 8 with zero sizes makes the scanner look ahead for a descriptor. Twelve zero
        // bytes stand where one would be, with no signature, so the entry is dropped and the data
        // of "next" lands at 38 + packed + 12 + 34.
        z.Local(Header("lost.xml", 8, 0, 0), packed).Raw(std::string(12, '\0')).Stored("next", "n");
        cases.push_back({"no descriptor signature: the entry is dropped",
                         z.Bytes(),
                         {{"next", 1, 1, 38 + packed.size() + 12 + 34}}});
    }
    {
        ZipBytes z;
        // The descriptor is written after "next", so the look-ahead meets another local header
        // first.
        z.Local(Header("lost.xml", 8, 0, 0), "abc").Stored("next", "n").Descriptor(1, 2, 3);
        cases.push_back(
            {"the next local header before the descriptor: dropped", z.Bytes(), {{"next", 1, 1, 38 + 3 + 34}}});
    }
    {
        ZipBytes z;
        // A descriptor follows the empty stored entry but is not used. "next" sits after its 16
        // bytes, at 37 + 16 + 34.
        z.Local(Header("stored0", 0, 0, 0), "").Descriptor(1, 5, 5).Stored("next", "n");
        cases.push_back({"a stored entry with zero sizes and no flag bit 3 is an empty file, no look-ahead",
                         z.Bytes(),
                         {{"stored0", 0, 0, 37}, {"next", 1, 1, 37 + 16 + 34}}});
    }
    {
        LocalHeaderFields f = Header("enc/data.bin", 0, 0, 0);
        // Flag bit 3 (0x0008) marks sizes that follow the data in a descriptor; the row's 5 and 5
        // come from that descriptor, not from the header's zeros.
        f.flags = 0x0008;
        ZipBytes z;
        z.Local(f, "12345").Descriptor(0xCBF53A1C, 5, 5).Stored("next", "n");
        cases.push_back({"a stored entry with flag bit 3 takes its sizes from the signed descriptor",
                         z.Bytes(),
                         {{"enc\\data.bin", 5, 5, 42}, {"next", 1, 1, 42 + 5 + 16 + 34}}});
    }
    {
        // Same flag, but nothing after the data carries a descriptor signature.
        LocalHeaderFields f = Header("lost/stored", 0, 0, 0);
        f.flags = 0x0008;
        ZipBytes z;
        z.Local(f, "12345").Stored("next", "n");
        cases.push_back(
            {"a stored entry with flag bit 3 and no descriptor is dropped", z.Bytes(), {{"next", 1, 1, 41 + 5 + 34}}});
    }
    {
        ZipBytes z;
        // One name ends in '/', the other in '\'; neither gives a row.
        z.Local(Header("Configurations2/", 0, 0, 0), "").Local(Header("Configurations2\\", 0, 0, 0), "");
        cases.push_back({"a stored name ending in either separator is a folder, not an empty file", z.Bytes(), {}});
    }
    {
        ZipBytes z;
        // "far" declares a million compressed bytes but only 4 follow. Its row keeps the declared
        // sizes, at offset 36 + 33 (after "first" and its one data byte).
        z.Stored("first", "1").Local(Header("far", 8, 1000000, 2000000), "tail");
        cases.push_back(
            {"data past the end: the row stays", z.Bytes(), {{"first", 1, 1, 35}, {"far", 1000000, 2000000, 36 + 33}}});
    }
    {
        ZipBytes z;
        // Equal names are not merged: the second data starts after 34 + 1 + 34 bytes.
        z.Stored("same", "1").Stored("same", "2");
        cases.push_back({"two headers with one name: two rows", z.Bytes(), {{"same", 1, 1, 34}, {"same", 1, 1, 69}}});
    }
    {
        ZipBytes z;
        // 0xE9 and 0xFC are not valid UTF-8 here, so each becomes a two-byte UTF-8 character in
        // the row, and '/' becomes '\'.
        z.Stored("caf\xE9/\xFC.txt", "x");
        cases.push_back(
            {"non-ASCII bytes are read as ISO 8859-1", z.Bytes(), {{"caf\xC3\xA9\\\xC3\xBC.txt", 1, 1, 40}}});
    }
    {
        ZipBytes z;
        // The first name is five bytes long, so its data offset counts all five (30 + 5 = 35) even
        // though the row shows only "ab".
        z.Stored(std::string("ab\0cd", 5), "x").Stored(std::string("\0zz", 3), "y");
        cases.push_back({"a NUL ends a name; a name starting with NUL leaves no row", z.Bytes(), {{"ab", 1, 1, 35}}});
    }
    {
        ZipBytes z;
        z.Stored("whole", "1");
        // The trailing signature has only 10 bytes after it, fewer than a 30-byte fixed header
        // needs.
        std::string bytes = z.Bytes() + "PK\x03\x04" + std::string(10, '\0');
        cases.push_back({"a header cut off by the end of the file leaves no row", bytes, {{"whole", 1, 1, 35}}});
    }
    {
        LocalHeaderFields f = Header("name-runs-past-the-end", 0, 1, 1);
        ZipBytes z;
        z.Local(f, "");
        // Keeps the 30 fixed bytes and only 10 of the 22 name bytes, with no data.
        std::string bytes = z.Bytes().substr(0, 40);
        cases.push_back({"a name that runs past the end leaves no row", bytes, {}});
    }
    {
        // Its CRC-32 is right: an archive stored inside an intact entry yields no rows.
        ZipBytes inner;
        inner.Stored("inner", "i");
        // The inner archive's first 36 bytes (its 35-byte header and one data byte) plus "xxxx"
        // make exactly the 40 bytes "hides" declares, so a local header signature lies inside that
        // data.
        const std::string data = inner.Bytes().substr(0, 36) + "xxxx";
        LocalHeaderFields f = Header("hides", 0, 40, 40);
        f.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), 40));
        ZipBytes z;
        z.Local(f, data).Stored("after", "a");
        cases.push_back({"a skipped entry hides the signatures inside its data",
                         z.Bytes(),
                         {{"hides", 40, 40, 35}, {"after", 1, 1, 35 + 40 + 35}}});
    }
    // Three bytes cannot hold a four-byte signature.
    cases.push_back({"a file shorter than four bytes", "PK\x03", {}});
    return cases;
}

TEST(SalvageScanner, LayoutsTable)
{
    // EXPECT rather than ASSERT, so one failing case still lets the rest run, each tagged with its
    // description.
    for (const LayoutCase& c : LayoutCases()) {
        const ScanResult r = Scan(c.bytes);
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.rows, c.rows) << c.what;
    }
}

TEST(SalvageScanner, ResumesThreeBytesBeforeTheSkippedData)
{
    // The header's data is declared one byte short, so the next header begins one
    // byte before the resume point: still found, because the scan backs up three.
    ZipBytes z;
    // "short" declares 4 data bytes but 5 are written. The declared data ends at 35 + 4 = 39,
    // while "next" starts at 40.
    z.Local(Header("short", 0, 4, 4), "12345").Stored("next", "n");
    const ScanResult r = Scan(z.Bytes());
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1].name, "next");
}

// A header whose data would run past the end of the file once ended the scan, so
// one damaged size field lost every entry after it.
TEST(SalvageScanner, DamagedSizeFieldCostsOnlyItsOwnEntry)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<Row> rows;
        // Per row, the record's dataInFile flag: false where the declared data runs past the end
        // of the file.
        std::vector<bool> dataInFile;
    };
    std::vector<Case> cases;
    {
        ZipBytes z;
        // "far" has no data at all, so "after" follows its header directly: 69 + 30 + 5 = 104.
        z.Stored("first", "1").Local(Header("far", 8, 1000000, 2000000), "").Stored("after", "a");
        cases.push_back({"compressed size past the end",
                         z.Bytes(),
                         {{"first", 1, 1, 35}, {"far", 1000000, 2000000, 69}, {"after", 1, 1, 104}},
                         {true, false, true}});
    }
    {
        const std::string packed = RawDeflate(std::string(300, 'c'));
        ZipBytes z;
        // The descriptor declares sizes far larger than the whole file. "next" still follows the
        // real packed data and the 16-byte descriptor.
        z.Local(Header("bad.xml", 8, 0, 0), packed).Descriptor(0, 0x7FFFFFF0, 0x7FFFFFF0).Stored("next", "n");
        cases.push_back({"descriptor sizes past the end",
                         z.Bytes(),
                         {{"bad.xml", 0x7FFFFFF0, 0x7FFFFFF0, 37}, {"next", 1, 1, 37 + packed.size() + 16 + 34}},
                         {false, true}});
    }
    {
        ZipBytes z;
        // The offsets step by 31 bytes, a header with a one-byte name and no data each time, until
        // "z" at 93.
        z.Local(Header("x", 0, 999999, 999999), "").Local(Header("y", 0, 888888, 888888), "").Stored("z", "z");
        cases.push_back({"two damaged headers in a row",
                         z.Bytes(),
                         {{"x", 999999, 999999, 31}, {"y", 888888, 888888, 62}, {"z", 1, 1, 93}},
                         {false, false, true}});
    }
    {
        ZipBytes z;
        // "last" declares 5 bytes, but the file ends after 4.
        z.Stored("whole", "w").Local(Header("last", 0, 5, 5), "1234");
        cases.push_back({"data one byte short at the very end",
                         z.Bytes(),
                         {{"whole", 1, 1, 35}, {"last", 5, 5, 70}},
                         {true, false}});
    }
    for (const Case& c : cases) {
        const ScanResult r = Scan(c.bytes);
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.rows, c.rows) << c.what;
        std::vector<bool> inFile;
        for (const SalvagedEntry& e : r.records)
            inFile.push_back(e.dataInFile);
        EXPECT_EQ(inFile, c.dataInFile) << c.what;
    }
}

TEST(SalvageScanner, SummaryCountsEveryLocalHeaderKeptOrNot)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::size_t headers;
        std::size_t rows;
    };
    std::vector<Case> cases;
    // The central directory and end record signatures in the text are not local headers and count
    // nothing.
    cases.push_back({"no local header at all", "just text, PK\x01\x02 and PK\x05\x06 records", 0, 0});
    cases.push_back({"empty file", "", 0, 0});
    // 24 bytes after the signature fall short of a full 30-byte fixed header, so it is not
    // counted.
    cases.push_back({"a header cut off by the end", "PK\x03\x04" + std::string(20, '\0'), 0, 0});
    {
        ZipBytes z;
        z.Local(Header("Pictures/", 0, 0, 0), "").Local(Header("", 0, 3, 3), "abc");
        // Both headers are counted even though neither becomes a row.
        cases.push_back({"headers that leave no row", z.Bytes(), 2, 0});
    }
    {
        ZipBytes z;
        z.Stored("mimetype", "m").Deflated("content.xml", "<x/>").CentralDirectory();
        cases.push_back({"an intact container", z.Bytes(), 2, 2});
    }
    for (const Case& c : cases) {
        const ScanResult r = Scan(c.bytes);
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.summary.localHeaders, c.headers) << c.what;
        EXPECT_EQ(r.rows.size(), c.rows) << c.what;
        EXPECT_EQ(r.summary.readError, 0) << c.what;
    }
}

// The record keeps the name's own bytes once; the row text shows them as UTF-8
// when they are valid UTF-8, else as ISO 8859-1.
TEST(SalvageScanner, NamesAreKeptAsTheirBytes)
{
    ZipBytes z;
    z.Stored("Pictures/Gr\xC3\xB6\xC3\x9F"
             "e.png",
             "x")
        .Stored("caf\xE9/\xFC.txt", "y")
        .Stored("a\\b", "z");
    z.Stored("bad\xC0\xAF", "w"); // an overlong form is no valid UTF-8
    const ScanResult r = Scan(z.Bytes());
    ASSERT_EQ(r.records.size(), 4u);
    EXPECT_EQ(r.records[0].name, "Pictures/Gr\xC3\xB6\xC3\x9F"
                                 "e.png");
    EXPECT_EQ(r.rows[0].name, "Pictures\\Gr\xC3\xB6\xC3\x9F"
                              "e.png");
    EXPECT_EQ(r.records[1].name, "caf\xE9/\xFC.txt");
    // The record keeps the raw 0xE9 and 0xFC bytes, while the row decodes them as ISO 8859-1.
    EXPECT_EQ(r.rows[1].name, "caf\xC3\xA9\\\xC3\xBC.txt");
    EXPECT_EQ(r.records[2].name, "a\\b");
    // A backslash already in the stored name passes through unchanged in both.
    EXPECT_EQ(r.rows[2].name, "a\\b");
    // Each byte of the invalid sequence is taken alone as ISO 8859-1: 0xC0 becomes C3 80 and 0xAF
    // becomes C2 AF.
    EXPECT_EQ(r.rows[3].name, "bad\xC3\x80\xC2\xAF");
}

// Bytes the heap holds in use, small and large blocks alike.
std::size_t HeapInUse()
{
    // glibc's mallinfo2: uordblks counts bytes in use in blocks from the main heap, and hblkhd
    // counts bytes in separately mapped blocks, so large name buffers are counted too.
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Names were once held twice, widened to 16 bits, beside a time text per row:
// about four times the input for long names, hundreds of bytes per tiny entry.
TEST(SalvageScanner, EntryTableCostsLittleMoreThanTheNamesOwnBytes)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::size_t rows;
        std::size_t nameBytes;
    };
    std::vector<Case> cases;
    {
        ZipBytes z;
        std::size_t nameBytes = 0;
        for (int i = 0; i < 100; ++i) {
            std::string name = "Pictures/" + std::to_string(i) + "/";
            // Each name is padded with 'n' to 65535 bytes, the most a 16-bit name length holds, so
            // 100 names come to 6,553,500 bytes.
            name.resize(65535, 'n');
            z.Stored(name, "x");
            nameBytes += name.size();
        }
        cases.push_back({"100 names of 65535 bytes", z.Bytes(), 100, nameBytes});
    }
    {
        ZipBytes z;
        std::size_t nameBytes = 0;
        for (int i = 0; i < 100000; ++i) {
            const std::string name = "Pictures/p" + std::to_string(i) + ".png";
            z.Stored(name, "12345678");
            nameBytes += name.size();
        }
        cases.push_back({"100,000 tiny entries", z.Bytes(), 100000, nameBytes});
    }
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir / "in.odp", c.bytes);
        // Measured after the file is written and its bytes are held by the case, so mostly the
        // scan's own allocations count.
        const std::size_t before = HeapInUse();
        const ScannedFile scanned = ScanFile(dir / "in.odp");
        const std::size_t grown = HeapInUse() - before;
        ASSERT_EQ(scanned.openError, 0) << c.what;
        ASSERT_EQ(scanned.table.Count(), c.rows) << c.what;
        // The allowance is the name bytes plus 5% plus 128 bytes per row. For 100 long names that
        // is 6,553,500 + 327,675 + 12,800 bytes.
        EXPECT_LE(grown, c.nameBytes + c.nameBytes / 20 + c.rows * 128) << c.what;
    }
}

TEST(SalvageScanner, RecordKeepsTheMethodAndTheDosTime)
{
    ZipBytes z;
    z.Stored("s", "1").Deflated("d", std::string(100, 'd'));
    const ScanResult r = Scan(z.Bytes());
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].method, 0);
    EXPECT_EQ(r.records[1].method, 8);
    // In the DOS date format 0x3D70 holds year 30 (1980 + 30 = 2010), month 11 and day 16. Time
    // 0x7D86 holds hour 15, minute 44 and 6 two-second units, that is 12 seconds: 03:44:12 PM.
    EXPECT_EQ(r.records[1].dosDate, 0x3D70);
    EXPECT_EQ(r.records[1].dosTime, 0x7D86);
    EXPECT_EQ(EntryTimeText(r.records[1]), u"Tuesday, November 16, 2010 03:44:12 PM ");
}

// The salvage reads every entry through the one descriptor it opened, under its
// exclusive lock: a file replaced or deleted meanwhile cannot mix two files.
TEST(SalvageFile, ReadsOnlyTheFileItOpenedAndHoldsItsLock)
{
    TempDir dir;
    const auto path = dir / "in.odp";
    ZipBytes original;
    original.Stored("a", "original");
    ZipBytes other;
    other.Stored("a", "replaced");
    WriteFileBytes(path, original.Bytes());
    bool lockHeld = false;
    // Runs once, before the scan reads. A second descriptor tries a non-blocking exclusive lock,
    // which fails with EWOULDBLOCK while the salvage holds its lock. Then the path is deleted and
    // a different file is written under the same name.
    const OnFirstLook replace([&] {
        const int reader = ::open(path.c_str(), O_RDONLY);
        lockHeld = ::flock(reader, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(reader);
        fs::remove(path);
        WriteFileBytes(path, other.Bytes());
    });
    NoProgress progress;
    // The salvage's descriptor still refers to the original file, so "original" is extracted and
    // the input length is the original's.
    const FileReport report = SalvageFile(path, dir / "work", replace, progress);
    EXPECT_TRUE(lockHeld) << "the salvage's exclusive lock is held";
    EXPECT_EQ(report.openError, 0);
    EXPECT_EQ(report.inputBytes, original.Size());
    EXPECT_EQ(ReadFileBytes(dir / "work" / "a"), "original");
}

TEST(ScanReader, TellsAFailedOrShortRead)
{
    TempDir dir;
    // A directory descriptor opens, but reading from it fails: Range gives nullptr and keeps
    // EISDIR as the failure.
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ScanReader failing(folder, 100);
    EXPECT_EQ(failing.Range(0, 4), nullptr);
    EXPECT_EQ(failing.Failure(), EISDIR);
    ::close(folder);

    WriteFileBytes(dir / "ten", "0123456789");
    const int file = ::open((dir / "ten").c_str(), O_RDONLY);
    // The reader is told 100 bytes but the file holds only 10, so running out early is reported as
    // kFileShrank.
    ScanReader shrunk(file, 100);
    bool stopped = false;
    EXPECT_FALSE(shrunk.FindSignature(
        0, {0x03, 0x04}, std::nullopt, [] { return true; }, stopped));
    EXPECT_EQ(shrunk.Failure(), ScanReader::kFileShrank);
    ::close(file);

    const int whole = ::open((dir / "ten").c_str(), O_RDONLY);
    // With the true length, reading up to the end is no failure, and Range(8, 4) past it only
    // returns nullptr.
    ScanReader fine(whole, 10);
    EXPECT_FALSE(fine.FindSignature(
        0, {0x03, 0x04}, std::nullopt, [] { return true; }, stopped));
    EXPECT_EQ(fine.Range(8, 4), nullptr);
    EXPECT_EQ(fine.Failure(), 0) << "the end of the file is no failure";
    ::close(whole);
}

// A read that fails is an input/output failure, never taken for the end of the
// data: the file is not repaired, and the log says why in red.
TEST(SalvageScanner, FileThatShrinksDuringTheScanIsAReadFailure)
{
    TempDir dir;
    const auto path = dir / "in.odp";
    ZipBytes z;
    // The 100,000 filler bytes keep "b" far from the start, so the scan must read well beyond 10
    // bytes.
    z.Stored("a", "1").Raw(IncompressibleBytes(100000, 4)).Stored("b", "2");
    // Cuts the file to 10 bytes, less than the first header's 31 bytes, so not even "a" survives.
    const auto shrink = [&] { fs::resize_file(path, 10); };

    WriteFileBytes(path, z.Bytes());
    {
        const ScannedFile scanned = ScanFile(path, OnFirstLook(shrink));
        // The scanner alone reports the shrink in its summary and keeps no rows.
        EXPECT_EQ(scanned.summary.readError, kInputShrank);
        EXPECT_EQ(scanned.table.Count(), 0u);
    }

    // Rewritten because the first pass truncated it.
    WriteFileBytes(path, z.Bytes());
    NoProgress progress;
    const FileReport report = SalvageFile(path, dir / "work", OnFirstLook(shrink), progress);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].kind, LocalFailure::Kind::ReadInput);
    EXPECT_EQ(report.failures[0].error, kInputShrank);
    EXPECT_EQ(VerdictOf(report), FileVerdict::NotRepaired);
    // The read failed before any work folder was made.
    EXPECT_FALSE(report.workFolderMade);
    EXPECT_FALSE(fs::exists(dir / "work"));
    EXPECT_EQ(OutcomeOf(report).sentence,
              "not repaired: it could not be read: the file became shorter while it was read");
    // RedLinesOf strips the path in front, so each line begins with the space that followed it.
    EXPECT_EQ(RedLinesOf(report, path.string()),
              (std::vector<std::string>{" could not be read: the file became shorter while it was read....\r\n",
                                        " not Repaired....\r\n"}));
}

// A file that cannot be opened gets no work folder and no entry; its reason says
// what to do where the system's text would not.
TEST(SalvageFile, FileThatCannotBeOpenedIsNotRepaired)
{
    TempDir dir;
    const auto locked = dir / "locked.odp";
    ZipBytes z;
    z.Stored("a", "b");
    WriteFileBytes(locked, z.Bytes());
    const int holder = ::open(locked.c_str(), O_RDONLY);
    // While this descriptor holds the exclusive flock, the salvage's exclusive open fails with
    // EAGAIN.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0) << "another program holds the file";
    struct Case
    {
        fs::path input;
        int error;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {dir / "missing.odp", ENOENT, "not repaired: could not be opened: No such file or directory"},
        {dir.Path(), EISDIR,
         "not repaired: could not be opened: it is not a regular file but a folder, a device or a pipe; choose the "
         "file itself"},
        {locked, EAGAIN,
         "not repaired: could not be opened: it is locked by another program; close it there, then try again"},
    };
    NoProgress progress;
    for (const Case& c : cases) {
        const FileReport report = SalvageFile(c.input, dir / "work", NeverStop{}, progress);
        EXPECT_EQ(report.openError, c.error) << c.input;
        EXPECT_TRUE(report.entries.empty()) << c.input;
        EXPECT_FALSE(report.workFolderMade) << c.input;
        EXPECT_FALSE(fs::exists(dir / "work")) << c.input;
        EXPECT_EQ(VerdictOf(report), FileVerdict::NotRepaired) << c.input;
        EXPECT_EQ(OutcomeOf(report).sentence, c.sentence);
        // The log line uses the name passed here, not the input path, so every case expects the
        // same single line.
        EXPECT_EQ(LogLinesOf(report, "listed.odp"),
                  std::vector<std::string>{"listed.odp extraction of file failed....\r\n"})
            << c.input;
    }
    ::close(holder);
    // Closing the holder's descriptor releases its lock, so the same file now salvages normally.
    const FileReport report = SalvageFile(locked, dir / "work", NeverStop{}, progress);
    EXPECT_EQ(report.openError, 0) << "free once the other program lets go";
    EXPECT_EQ(ReadFileBytes(dir / "work" / "a"), "b");
}

TEST(SalvageScanner, ClearedFlagStopsTheScanWithTheRowsFoundSoFar)
{
    ZipBytes z;
    z.Stored("a", "1");
    // Twenty 100,000-byte gaps, each followed by a "b" entry, make a file of about 2 MB.
    for (int i = 0; i < 20; ++i)
        z.Raw(IncompressibleBytes(100000, static_cast<std::uint32_t>(i + 7))).Stored("b" + std::to_string(i), "2");
    TempDir dir;
    const auto path = dir / "in.odp";
    WriteFileBytes(path, z.Bytes());
    // The flag is false before the scan starts, and the stop is seen before even the first row is
    // kept.
    std::atomic<bool> running{false};
    const ScannedFile scanned = ScanFile(path, RunningFlagStop(running));
    EXPECT_EQ(scanned.openError, 0);
    EXPECT_EQ(scanned.table.Count(), 0u);
    EXPECT_TRUE(scanned.summary.stopped);
    EXPECT_EQ(scanned.summary.readError, 0);
}

// A huge sparse file with a header at its very end: a scan that was not stopped
// would take minutes and would find that header.
TEST(SalvageScanner, StopFromAnotherThreadEndsALongScan)
{
    TempDir dir;
    const auto path = dir / "huge.odp";
    ZipBytes z;
    z.Stored("start", "s");
    WriteFileBytes(path, z.Bytes());
    ZipBytes tail;
    tail.Stored("end", "e");
    const int fd = ::open(path.c_str(), O_WRONLY);
    // 200 GiB is 214,748,364,800 bytes. off_t{200} makes the product 64-bit; in int it would
    // overflow.
    constexpr off_t kHuge = off_t{200} * 1024 * 1024 * 1024;
    // Writing far past the end leaves a hole, so the file is huge in length but holds few real
    // bytes.
    ASSERT_EQ(::pwrite(fd, tail.Bytes().data(), tail.Size(), kHuge), static_cast<ssize_t>(tail.Size()));
    ::close(fd);

    std::atomic<bool> running{true};
    const RunningFlagStop stop(running);
    ScannedFile scanned;
    std::thread scan([&] { scanned = ScanFile(path, stop); });
    // The scan runs on its own thread. After 200 ms this thread clears the flag, and join waits
    // for the scan to notice it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    running.store(false);
    scan.join();
    EXPECT_EQ(scanned.openError, 0);
    ASSERT_EQ(scanned.table.Count(), 1u);
    // Only the first header is kept; reaching "end" would mean scanning through 200 GiB of hole.
    EXPECT_EQ(scanned.table.Name(0), u"start");
    EXPECT_TRUE(scanned.summary.stopped);
    EXPECT_EQ(scanned.summary.readError, 0);
}

TEST(FormatEntryTime, FormatsAndRejects)
{
    struct Case
    {
        // The date packs year minus 1980 in bits 9 to 15, month in 5 to 8 and day in 0 to 4. The
        // time packs hours in 11 to 15, minutes in 5 to 10 and seconds halved in 0 to 4.
        std::uint16_t date, time;
        const char16_t* text;
    };
    // Seconds show doubled: 6 in the low bits prints as 12, and 29 as 58. Year field 127 gives
    // 2107, the largest year the format holds.
    const Case cases[] = {
        {(30 << 9) | (11 << 5) | 16, (15 << 11) | (45 << 5) | 6, u"Tuesday, November 16, 2010 03:45:12 PM "},
        {(0 << 9) | (1 << 5) | 1, 0, u"Tuesday, January 01, 1980 12:00:00 AM "},
        {(20 << 9) | (2 << 5) | 29, (12 << 11) | (5 << 5) | 29, u"Tuesday, February 29, 2000 12:05:58 PM "},
        {(21 << 9) | (2 << 5) | 29, 0, u""},       // not a leap year
        {(30 << 9) | (2 << 5) | 30, 0, u""},       // 30 February
        {(30 << 9) | (13 << 5) | 1, 0, u""},       // month 13
        {(30 << 9) | (0 << 5) | 1, 0, u""},        // month 0
        {(30 << 9) | (1 << 5) | 0, 0, u""},        // day 0
        {(30 << 9) | (1 << 5) | 1, 24 << 11, u""}, // hour 24
        {(30 << 9) | (1 << 5) | 1, 60 << 5, u""},  // minute 60
        {(30 << 9) | (1 << 5) | 1, 30, u""},       // seconds 60
        {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, u"Saturday, December 31, 2107 11:59:58 PM "},
    };
    // Each invalid field gives an empty text rather than a date rolled over into the next month,
    // day or hour.
    for (const Case& c : cases)
        EXPECT_EQ(FormatEntryTime(c.date, c.time), c.text) << c.date << " " << c.time;
}

} // namespace
