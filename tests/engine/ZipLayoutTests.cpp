// Layouts the ZIP format allows beyond the plain one: ZIP64 sizes and offsets in
// the extra fields, streamed entries whose descriptors come with or without their
// signature and with 32- or 64-bit sizes; every entry comes back byte for byte,
// with or without the central directory.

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

} // namespace
