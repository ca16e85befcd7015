// Layouts the ZIP format allows beyond the plain one: ZIP64 sizes and offsets in
// the extra fields, streamed entries whose descriptors carry 64-bit sizes; every
// entry comes back byte for byte, with or without the central directory.

#include "engine/Salvage.h"
#include "tests/engine/ReportSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>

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

// A deflated entry streamed by a ZIP64 writer: flag bit 3, 0xFFFFFFFF sizes whose
// ZIP64 block holds zeros, then a signed descriptor with 64-bit sizes.
void StreamedZip64(ZipBytes& zip, std::string_view name, std::string_view data)
{
    const std::string packed = RawDeflate(data);
    LocalHeaderFields f;
    f.versionNeeded = 45;
    f.flags = 0x0008;
    f.name = name;
    f.compressedSize = f.uncompressedSize = 0xFFFFFFFF;
    PutU16(f.extra, 0x0001);
    PutU16(f.extra, 16);
    PutU64(f.extra, 0);
    PutU64(f.extra, 0);
    zip.Local(f, packed);
    std::string descriptor = "PK\x07\x08";
    PutU32(descriptor, Crc(data));
    PutU64(descriptor, packed.size());
    PutU64(descriptor, data.size());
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

Fixture Zip64Container(Directory directory)
{
    Fixture f;
    f.entries = {
        {"mimetype", "application/vnd.oasis.opendocument.presentation"},
        {"Pictures/stored.bin", IncompressibleBytes(150 * 1024, 7)},
        {"notes/deflated.txt", Lines(40000)},
        {"notes/streamed.txt", Lines(30000)},
    };
    ZipBytes zip;
    zip.Stored("mimetype", f.entries["mimetype"]);
    const std::size_t storedAt = zip.Size();
    zip.Zip64("Pictures/stored.bin", f.entries["Pictures/stored.bin"], 0);
    zip.Zip64("notes/deflated.txt", f.entries["notes/deflated.txt"], 8);
    StreamedZip64(zip, "notes/streamed.txt", f.entries["notes/streamed.txt"]);
    if (directory != Directory::Wiped)
        zip.CentralDirectory();
    f.bytes = zip.Bytes();
    if (directory == Directory::LocalSignatureDamaged)
        f.bytes[storedAt] = 'X';
    return f;
}

class Zip64Layout : public ::testing::TestWithParam<Directory>
{
};

TEST_P(Zip64Layout, EveryEntryComesBackByteForByte)
{
    const Fixture fixture = Zip64Container(GetParam());
    TempDir dir;
    WriteFileBytes(dir / "in.odp", fixture.bytes);
    NoProgress progress;
    const FileReport report = SalvageFile(dir / "in.odp", dir / "work", NeverStop{}, progress);
    ASSERT_TRUE(report.failures.empty());
    for (const auto& [name, data] : fixture.entries) {
        SCOPED_TRACE(name);
        const EntryReport* entry = EntryNamed(report, name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->outcome, EntryOutcome::Extracted);
        EXPECT_EQ(entry->checksum, ChecksumState::Matched);
        EXPECT_EQ(entry->uncompressedSize, data.size());
        EXPECT_EQ(ReadFileBytes(dir / "work" / name), data);
    }
    const EntryReport* stored = EntryNamed(report, "Pictures/stored.bin");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->source, GetParam() == Directory::LocalSignatureDamaged ? EntrySource::CentralDirectory
                                                                             : EntrySource::LocalHeader);
}

INSTANTIATE_TEST_SUITE_P(CentralDirectory, Zip64Layout,
                         ::testing::Values(Directory::Intact, Directory::Wiped, Directory::LocalSignatureDamaged));

} // namespace
