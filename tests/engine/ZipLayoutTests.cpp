// Layouts the ZIP format allows beyond the plain one: ZIP64 sizes and offsets in
// the extra fields, streamed entries whose descriptors come with or without their
// signature and with 32- or 64-bit sizes; every entry comes back byte for byte,
// with or without the central directory.

#include "engine/FileOutcome.h"
#include "engine/Salvage.h"
#include "tests/engine/ReportSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

namespace {

namespace fs = std::filesystem;

std::uint32_t Crc(std::string_view data)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Text that deflates well but takes more than one chunk of output.
std::string Lines(std::size_t count)
{
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += "line " + std::to_string(i * 7919 % 100003) + " of the notes\n";
    return s;
}

// How a streamed entry's data descriptor is written.
struct DescriptorForm
{
    bool signature;
    bool sizes64;
};

// A deflated entry written by a streaming writer: flag bit 3, zero sizes (or, by
// a ZIP64 writer, 0xFFFFFFFF sizes whose ZIP64 block holds zeros), then its data
// descriptor.
void Streamed(ZipBytes& zip, std::string_view name, std::string_view data, DescriptorForm form)
{
    const std::string packed = RawDeflate(data);
    LocalHeaderFields f;
    f.flags = 0x0008;
    f.name = name;
    if (form.sizes64) {
        f.versionNeeded = 45;
        f.compressedSize = f.uncompressedSize = 0xFFFFFFFF;
        PutU16(f.extra, 0x0001);
        PutU16(f.extra, 16);
        PutU64(f.extra, 0);
        PutU64(f.extra, 0);
    }
    zip.Local(f, packed);
    std::string descriptor = form.signature ? "PK\x07\x08" : "";
    PutU32(descriptor, Crc(data));
    if (form.sizes64) {
        PutU64(descriptor, packed.size());
        PutU64(descriptor, data.size());
    } else {
        PutU32(descriptor, static_cast<std::uint32_t>(packed.size()));
        PutU32(descriptor, static_cast<std::uint32_t>(data.size()));
    }
    zip.Raw(descriptor);
}

enum class Directory
{
    Intact,
    Wiped,
    // The stored ZIP64 entry's local signature is damaged: only its central
    // record, whose offset and sizes are in its ZIP64 block, finds it.
    LocalSignatureDamaged,
};

struct Fixture
{
    std::string bytes;
    std::map<std::string, std::string> entries; // name, data
};

// mimetype, then a stored and a deflated ZIP64 entry of the given sizes; the
// offset of the stored entry's local header.
std::size_t AddZip64Entries(ZipBytes& zip, Fixture& f, std::size_t storedSize, std::size_t lines)
{
    f.entries["mimetype"] = "application/vnd.oasis.opendocument.presentation";
    f.entries["Pictures/stored.bin"] = IncompressibleBytes(storedSize, 7);
    f.entries["notes/deflated.txt"] = Lines(lines);
    zip.Stored("mimetype", f.entries["mimetype"]);
    const std::size_t storedAt = zip.Size();
    zip.Zip64("Pictures/stored.bin", f.entries["Pictures/stored.bin"], 0);
    zip.Zip64("notes/deflated.txt", f.entries["notes/deflated.txt"], 8);
    return storedAt;
}

Fixture Zip64Container(Directory directory)
{
    Fixture f;
    f.entries["notes/streamed.txt"] = Lines(30000);
    ZipBytes zip;
    const std::size_t storedAt = AddZip64Entries(zip, f, 150 * 1024, 40000);
    Streamed(zip, "notes/streamed.txt", f.entries["notes/streamed.txt"], DescriptorForm{true, true});
    if (directory != Directory::Wiped)
        zip.CentralDirectory();
    f.bytes = zip.Bytes();
    if (directory == Directory::LocalSignatureDamaged)
        f.bytes[storedAt] = 'X';
    return f;
}

// Salvages the bytes and checks that every entry came back byte for byte with its
// checksum verified; the report for further checks.
FileReport SalvageAndCheck(const Fixture& fixture)
{
    TempDir dir;
    WriteFileBytes(dir / "in.odp", fixture.bytes);
    NoProgress progress;
    FileReport report = SalvageFile(dir / "in.odp", dir / "work", NeverStop{}, progress);
    EXPECT_TRUE(report.failures.empty());
    for (const auto& [name, data] : fixture.entries) {
        SCOPED_TRACE(name);
        const EntryReport* entry = EntryNamed(report, name);
        if (entry == nullptr) {
            ADD_FAILURE() << "no entry";
            continue;
        }
        EXPECT_EQ(entry->outcome, EntryOutcome::Extracted);
        EXPECT_EQ(entry->checksum, ChecksumState::Matched);
        EXPECT_EQ(entry->uncompressedSize, data.size());
        // Not EXPECT_EQ: a failure would print whole entries.
        EXPECT_TRUE(fs::exists(dir / "work" / name) && ReadFileBytes(dir / "work" / name) == data);
    }
    return report;
}

class Zip64Layout : public ::testing::TestWithParam<Directory>
{
};

TEST_P(Zip64Layout, EveryEntryComesBackByteForByte)
{
    const FileReport report = SalvageAndCheck(Zip64Container(GetParam()));
    const EntryReport* stored = EntryNamed(report, "Pictures/stored.bin");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->source, GetParam() == Directory::LocalSignatureDamaged ? EntrySource::CentralDirectory
                                                                             : EntrySource::LocalHeader);
}

INSTANTIATE_TEST_SUITE_P(CentralDirectory, Zip64Layout,
                         ::testing::Values(Directory::Intact, Directory::Wiped, Directory::LocalSignatureDamaged));

// Streamed entries one after another, each descriptor in one form, with the
// central directory or without: each entry's data ends where its deflate
// stream does, so none costs the entries after it.
class StreamedEntries : public ::testing::TestWithParam<std::tuple<DescriptorForm, bool>>
{
};

TEST_P(StreamedEntries, EveryEntryComesBackByteForByte)
{
    const auto [form, withDirectory] = GetParam();
    Fixture f;
    f.entries = {
        {"mimetype", "application/vnd.oasis.opendocument.presentation"},
        {"notes/first.txt", Lines(20000)},
        {"Pictures/picture.bin", IncompressibleBytes(70 * 1024, 3)},
        {"notes/short.txt", Lines(10)},
        // Inflates to nothing: a stream of two bytes and a descriptor of zeros.
        {"empty.txt", ""},
        {"notes/last.txt", Lines(300)},
    };
    ZipBytes zip;
    zip.Stored("mimetype", f.entries["mimetype"]);
    for (const char* name :
         {"notes/first.txt", "Pictures/picture.bin", "notes/short.txt", "empty.txt", "notes/last.txt"})
        Streamed(zip, name, f.entries[name], form);
    if (withDirectory)
        zip.CentralDirectory();
    f.bytes = zip.Bytes();
    const FileReport report = SalvageAndCheck(f);
    EXPECT_TRUE(std::all_of(report.entries.begin(), report.entries.end(),
                            [](const EntryReport& e) { return e.source == EntrySource::LocalHeader; }));
}

std::string FormName(const ::testing::TestParamInfo<std::tuple<DescriptorForm, bool>>& info)
{
    const auto [form, withDirectory] = info.param;
    return std::string(form.signature ? "Signed" : "Unsigned") + (form.sizes64 ? "64" : "32") +
           (withDirectory ? "WithDirectory" : "WithoutDirectory");
}

INSTANTIATE_TEST_SUITE_P(Descriptors, StreamedEntries,
                         ::testing::Combine(::testing::Values(DescriptorForm{false, false}, DescriptorForm{false, true},
                                                              DescriptorForm{true, false}, DescriptorForm{true, true}),
                                            ::testing::Bool()),
                         FormName);

// A stream whose unsigned descriptor gives another CRC-32 is not taken for the
// entry's data: that entry is lost (and said so), the one after it is not.
TEST(StreamedEntry, DescriptorThatDisagreesWithItsStreamCostsOnlyItsEntry)
{
    ZipBytes damaged;
    Streamed(damaged, "damaged.txt", Lines(800), DescriptorForm{false, false});
    std::string bytes = damaged.Bytes();
    bytes[bytes.size() - 12] ^= 0x55; // the descriptor's CRC-32
    ZipBytes zip;
    zip.Raw(bytes);
    Fixture f;
    f.entries = {{"after.txt", Lines(500)}};
    Streamed(zip, "after.txt", f.entries["after.txt"], DescriptorForm{false, false});
    f.bytes = zip.Bytes();
    const FileReport report = SalvageAndCheck(f);
    const EntryReport* lost = EntryNamed(report, "damaged.txt");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->outcome, EntryOutcome::Damaged);
}

// How the directory of a ZIP64 container is reached.
enum class EndRecordCase
{
    AtItsOffset,
    // Bytes cut out before the directory: the offsets the end records give
    // point past it, its size from their start still places it.
    MovedByACut,
};

// Overwrites the 8 bytes at offset with value, little-endian.
void PatchU64(std::string& bytes, std::size_t offset, std::uint64_t value)
{
    std::string field;
    PutU64(field, value);
    bytes.replace(offset, 8, field);
}

class Zip64EndRecord : public ::testing::TestWithParam<EndRecordCase>
{
};

// Only the ZIP64 end record finds the directory: the last entry's compressed
// size was damaged so that its data runs over the directory to the end of the
// file, and the directory alone finds the stored entry whose local signature
// is damaged.
TEST_P(Zip64EndRecord, FindsTheDirectoryTheScanSkipped)
{
    Fixture f;
    ZipBytes zip;
    const std::size_t storedAt = AddZip64Entries(zip, f, 20 * 1024, 3000);
    const std::size_t tailAt = zip.Size();
    const std::string tailName = "Thumbnails/tail.bin";
    const std::string tail = IncompressibleBytes(4096, 5);
    zip.Zip64(tailName, tail, 0);
    zip.Zip64CentralDirectory();
    std::string bytes = zip.Bytes();
    bytes[storedAt] = 'X';
    const std::size_t tailData = tailAt + 30 + tailName.size() + 20;
    if (GetParam() == EndRecordCase::MovedByACut)
        bytes.erase(tailData + 100, 1000);
    // The tail's sizes in its ZIP64 block: to the end of the file.
    PatchU64(bytes, tailAt + 30 + tailName.size() + 4, bytes.size() - tailData);
    PatchU64(bytes, tailAt + 30 + tailName.size() + 12, bytes.size() - tailData);
    f.bytes = bytes;

    const FileReport report = SalvageAndCheck(f);
    const EntryReport* stored = EntryNamed(report, "Pictures/stored.bin");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->source, EntrySource::CentralDirectory);
    // The damaged entry itself is kept as found, its checksum told as wrong.
    const EntryReport* damaged = EntryNamed(report, tailName);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->checksum, ChecksumState::Mismatched);
}

INSTANTIATE_TEST_SUITE_P(Directory, Zip64EndRecord,
                         ::testing::Values(EndRecordCase::AtItsOffset, EndRecordCase::MovedByACut));

// How the data of a stored picture was altered, and where its CRC-32 is known.
struct StoredDamage
{
    const char* name;
    long change; // bytes cut out of the middle of its data (< 0) or inserted there (> 0)
    enum
    {
        InHeader,
        InDescriptor,    // flag bit 3, zero sizes: sizes and CRC-32 in a signed descriptor
        InCentralRecord, // flag bit 3 with sizes in the header: the CRC-32 is the directory's
    } crcFrom;
    bool withDirectory;
};

class AlteredStoredEntry : public ::testing::TestWithParam<StoredDamage>
{
};

// A stored picture whose data lost or gained a few kilobytes costs only itself:
// the entries after it, the first of them inside its claimed data, come back byte
// for byte; the picture itself is told as lost (shortened) or as kept with a
// wrong checksum (lengthened), never as recovered.
TEST_P(AlteredStoredEntry, CostsOnlyItself)
{
    const StoredDamage damage = GetParam();
    const std::string picture = IncompressibleBytes(40 * 1024, 9);
    Fixture f;
    f.entries = {
        {"mimetype", "application/vnd.oasis.opendocument.presentation"},
        {"Pictures/before.png", IncompressibleBytes(2000, 2)},
        {"notes/first.txt", Lines(400)},
        {"Pictures/small.png", IncompressibleBytes(3000, 4)},
        {"notes/second.txt", Lines(200)},
        {"notes/third.txt", Lines(20)},
        {"notes/last.txt", Lines(30)},
    };
    ZipBytes zip;
    zip.Stored("mimetype", f.entries["mimetype"]);
    zip.Stored("Pictures/before.png", f.entries["Pictures/before.png"]);
    const std::size_t pictureAt = zip.Size();
    const std::string pictureName = "Pictures/damaged.png";
    if (damage.crcFrom != StoredDamage::InHeader) {
        LocalHeaderFields h;
        h.method = 0;
        h.flags = 0x0008;
        h.name = pictureName;
        if (damage.crcFrom == StoredDamage::InCentralRecord) {
            h.crc = Crc(picture);
            h.compressedSize = h.uncompressedSize = static_cast<std::uint32_t>(picture.size());
        }
        zip.Local(h, picture);
        zip.Descriptor(Crc(picture), static_cast<std::uint32_t>(picture.size()),
                       static_cast<std::uint32_t>(picture.size()));
    } else {
        zip.Stored(pictureName, picture);
    }
    zip.Deflated("notes/first.txt", f.entries["notes/first.txt"]);
    zip.Stored("Pictures/small.png", f.entries["Pictures/small.png"]);
    zip.DeflatedWithDescriptor("notes/second.txt", f.entries["notes/second.txt"]);
    zip.Deflated("notes/third.txt", f.entries["notes/third.txt"]);
    zip.Deflated("notes/last.txt", f.entries["notes/last.txt"]);
    if (damage.withDirectory)
        zip.CentralDirectory();
    std::string bytes = zip.Bytes();
    const std::size_t middle = pictureAt + 30 + pictureName.size() + picture.size() / 2;
    if (damage.change < 0)
        bytes.erase(middle, static_cast<std::size_t>(-damage.change));
    else
        bytes.insert(middle, IncompressibleBytes(static_cast<std::size_t>(damage.change), 17));
    f.bytes = bytes;

    const FileReport report = SalvageAndCheck(f);
    const EntryReport* damaged = EntryNamed(report, pictureName);
    ASSERT_NE(damaged, nullptr);
    if (damage.change < 0) {
        EXPECT_EQ(damaged->outcome, EntryOutcome::Damaged);
    } else {
        EXPECT_EQ(damaged->checksum, ChecksumState::Mismatched);
    }
    EXPECT_EQ(VerdictOf(report), FileVerdict::RepairedWithLosses);
}

std::string DamageName(const ::testing::TestParamInfo<StoredDamage>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, AlteredStoredEntry,
    ::testing::Values(
        StoredDamage{"ShortenedSizesInHeaderWithDirectory", -3000, StoredDamage::InHeader, true},
        StoredDamage{"ShortenedSizesInHeaderWithoutDirectory", -3000, StoredDamage::InHeader, false},
        StoredDamage{"ShortenedSizesInDescriptorWithoutDirectory", -5000, StoredDamage::InDescriptor, false},
        StoredDamage{"ShortenedCrcInCentralRecordOnly", -2000, StoredDamage::InCentralRecord, true},
        StoredDamage{"ShortenedByOneByteWithoutDirectory", -1, StoredDamage::InHeader, false},
        StoredDamage{"LengthenedWithDirectory", 3000, StoredDamage::InHeader, true},
        StoredDamage{"LengthenedSizesInDescriptorWithoutDirectory", 4000, StoredDamage::InDescriptor, false}),
    DamageName);

// An entry whose CRC-32 fails over data that holds a whole archive: the headers
// inside count only when their own data checks out, so a stored archive whose
// outer checksum is wrong yields its entries, and one whose inner entries are
// damaged too yields none of them.
TEST(AlteredStoredEntry, HeadersInsideCountOnlyWhenTheirDataChecksOut)
{
    for (const bool innerIntact : {true, false}) {
        SCOPED_TRACE(innerIntact ? "inner intact" : "inner damaged");
        ZipBytes inner;
        inner.Stored("inner.txt", "inner entry data");
        std::string archive = inner.Bytes();
        if (!innerIntact)
            archive[archive.size() - 3] ^= 0x20;
        LocalHeaderFields h;
        h.method = 0;
        h.name = "outer.bin";
        h.crc = Crc(archive) ^ 1;
        h.compressedSize = h.uncompressedSize = static_cast<std::uint32_t>(archive.size());
        ZipBytes zip;
        zip.Local(h, archive);
        zip.Stored("after.txt", "after");
        Fixture f;
        f.entries = {{"after.txt", "after"}};
        if (innerIntact)
            f.entries.emplace("inner.txt", "inner entry data");
        f.bytes = zip.Bytes();
        const FileReport report = SalvageAndCheck(f);
        const EntryReport* outer = EntryNamed(report, "outer.bin");
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(outer->outcome, innerIntact ? EntryOutcome::Damaged : EntryOutcome::Extracted);
        EXPECT_EQ(EntryNamed(report, "inner.txt") != nullptr, innerIntact);
    }
}

// A header damaged so that it cannot be an entry (its name length runs past the
// end of the file; or, bytes of some data that look like a header, it has no
// name and claims the next entries' data, or claims them with a method that is
// neither stored nor deflated) costs only itself: the entries after it come
// back byte for byte.
TEST(DamagedHeader, CostsOnlyItself)
{
    enum class Fault
    {
        NameLengthPastTheEnd,
        NoNameClaimingTheNextEntries,
        UnknownMethodClaimingTheNextEntries,
    };
    for (const Fault fault : {Fault::NameLengthPastTheEnd, Fault::NoNameClaimingTheNextEntries,
                              Fault::UnknownMethodClaimingTheNextEntries}) {
        SCOPED_TRACE(static_cast<int>(fault));
        Fixture f;
        f.entries = {
            {"mimetype", "application/vnd.oasis.opendocument.presentation"},
            {"notes/after.txt", Lines(300)},
            {"Pictures/after.png", IncompressibleBytes(5000, 3)},
            {"notes/last.txt", Lines(40)},
        };
        ZipBytes zip;
        zip.Stored("mimetype", f.entries["mimetype"]);
        LocalHeaderFields h;
        h.method = fault == Fault::UnknownMethodClaimingTheNextEntries ? 99 : 8;
        h.name = fault == Fault::NoNameClaimingTheNextEntries ? "" : "damaged.xml";
        h.compressedSize = h.uncompressedSize = 1500;
        const std::size_t damagedAt = zip.Size();
        zip.Local(h, IncompressibleBytes(300, 8));
        zip.DeflatedWithDescriptor("notes/after.txt", f.entries["notes/after.txt"]);
        zip.Stored("Pictures/after.png", f.entries["Pictures/after.png"]);
        zip.Deflated("notes/last.txt", f.entries["notes/last.txt"]);
        f.bytes = zip.Bytes();
        if (fault == Fault::NameLengthPastTheEnd)
            f.bytes[damagedAt + 27] = static_cast<char>(0xF0); // the name length's high byte
        const FileReport report = SalvageAndCheck(f);
        const EntryReport* damaged = EntryNamed(report, "damaged.xml");
        if (fault == Fault::UnknownMethodClaimingTheNextEntries) {
            ASSERT_NE(damaged, nullptr);
            EXPECT_EQ(damaged->outcome, EntryOutcome::Damaged);
        } else {
            EXPECT_EQ(damaged, nullptr);
        }
    }
}

} // namespace
