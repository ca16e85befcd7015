// Folder packer: the walk's names and order, what it leaves out, and when it
// reports a container as incomplete.

#include "archive/FolderZipper.h"

#include "tests/archive/WrittenZip.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Entry names in central directory order, which is the order the tests compare against a walk of
// the tree.
std::vector<std::string> Names(const WrittenZip& zip)
{
    std::vector<std::string> names;
    for (const WrittenEntry& e : zip.entries)
        names.push_back(e.name);
    return names;
}

// Every file below root, depth first in the order the file system lists names,
// with a root "mimetype" moved to the front.
std::vector<std::string> DepthFirstFiles(const fs::path& root)
{
    std::vector<std::string> files;
    // std::function lets the lambda call itself. The prefix carries the folder path with a
    // trailing "/", so "Pictures/deeper/b.jpg" is built one level at a time.
    std::function<void(const fs::path&, const std::string&)> walk = [&](const fs::path& folder,
                                                                        const std::string& prefix) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = prefix + entry.path().filename().string();
            // The link check comes before is_directory and is_regular_file because both of those
            // follow links. Without it, a link to a folder would be walked.
            if (entry.is_symlink())
                continue;
            // A folder gives no name of its own, so an empty folder such as Configurations2/empty
            // adds nothing to the list.
            if (entry.is_directory())
                walk(entry.path(), name + "/");
            else if (entry.is_regular_file())
                files.push_back(name);
        }
    };
    walk(root, "");
    // Only an exact root "mimetype" matches, because deeper names carry their prefix.
    // "Pictures/mimetype" stays where the walk put it.
    const auto mediaType = std::find(files.begin(), files.end(), "mimetype");
    if (mediaType != files.end())
        std::rotate(files.begin(), mediaType, mediaType + 1);
    return files;
}

// Turns left-out records into tuples, so two lists can be compared with one EXPECT_EQ, order
// included.
std::vector<std::tuple<std::string, ZipWriterResult, int>> LeftOutList(const std::vector<ZipLeftOut>& leftOut)
{
    std::vector<std::tuple<std::string, ZipWriterResult, int>> list;
    for (const ZipLeftOut& refused : leftOut)
        list.emplace_back(refused.name, refused.result, refused.error);
    return list;
}

class FolderZipperTest : public ::testing::Test
{
protected:
    // Missing parent folders are created first, so a nested relative path needs no separate setup.
    void Put(const std::string& relative, std::string_view bytes)
    {
        const fs::path path = m_top / relative;
        fs::create_directories(path.parent_path());
        WriteFileBytes(path, bytes);
    }
    // The container sits beside the top folder, not inside it, so the walk never meets the file
    // being written.
    fs::path Container() const { return m_dir / "NOVRAK_talk.odp"; }
    WrittenZip Written() const { return ParseWrittenZip(ReadFileBytes(Container())); }

    TempDir m_dir;
    // Entry names are relative to this folder, so its own non-ASCII name never appears in them.
    const fs::path m_top = m_dir / "Pr\u00e4sentation.odp0";
};

TEST_F(FolderZipperTest, NestedFilesBecomeEntriesDepthFirstAndFoldersNone)
{
    Put("mimetype", "application/vnd.oasis.opendocument.presentation");
    Put("content.xml", "<office:document-content/>");
    Put("Pictures/a.png", IncompressibleBytes(20000, 1));
    Put("Pictures/deeper/b.jpg", IncompressibleBytes(3000, 2));
    Put("Pictures/deeper/c.xml", "<c/>");
    Put("META-INF/manifest.xml", "<manifest:manifest/>");
    Put(".hidden", "dot files are files too");
    Put("styles.xml", "<office:document-styles/>");
    fs::create_directories(m_top / "Configurations2" / "empty");

    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));

    const WrittenZip zip = Written();
    // The order must match a depth-first walk in listing order with mimetype first, not a sorted
    // order.
    EXPECT_EQ(Names(zip), DepthFirstFiles(m_top));
    std::vector<std::string> sorted = Names(zip);
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the names must equal the tree's file list, so nothing is added or dropped. The dot
    // file counts like any other file.
    EXPECT_EQ(sorted, ListTree(m_top));
    for (const WrittenEntry& e : zip.entries) {
        EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
        EXPECT_NE(e.name.back(), '/') << "no folder entries";
        // Each entry's unpacked bytes must equal its source file, including the 20000-byte and
        // 3000-byte pictures.
        EXPECT_EQ(EntryContents(e), ReadFileBytes(m_top / e.name)) << e.name;
    }
}

TEST_F(FolderZipperTest, TopFolderWithTrailingSeparatorGivesTheSameNames)
{
    Put("Pictures/a.png", "a");
    Put("content.xml", "c");
    CFolderZipper zipper;
    // A trailing "/" on the top folder must add no leading "/" and no empty part to any name.
    ASSERT_TRUE(zipper.ZipFolder(m_top.string() + "/", Container()));
    std::vector<std::string> names = Names(Written());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pictures/a.png", "content.xml"}));
}

struct NameFlagCase
{
    std::string name;
    bool utf8; // flag bit 11 expected
};

// Names go back into the container as the bytes they have on disk, whether
// those are UTF-8 or single bytes of another code page; flag bit 11 tells readers
// which names are UTF-8, and only those beyond ASCII need it.
TEST_F(FolderZipperTest, EntryNamesAreTheNameBytesOnDiskAndUtf8OnesAreFlagged)
{
    // The cases mix valid UTF-8 of two, three and four bytes with single-byte Latin-1, an overlong
    // form, an encoded surrogate and plain ASCII.
    const std::vector<NameFlagCase> cases = {
        {"Pictures/Gr\xC3\xB6\xC3\x9F"
         "e.png",
         true},
        {"\xE2\x82\xAC.xml", true},
        {"Pictures/\xF0\x9F\x98\x80.png", true},
        {"Pictures/caf\xE9.png", false},       // ISO 8859-1
        {"overlong \xC0\xAF.xml", false},      // a "/" spelt in two bytes is no UTF-8
        {"surrogate \xED\xA0\x80.xml", false}, // neither is an encoded surrogate
        {"Pictures/plain.png", false},
    };
    std::vector<std::string> expected;
    for (const NameFlagCase& c : cases) {
        // Each file's content is its own name, so a read-back entry proves that name and data
        // belong together.
        Put(c.name, c.name);
        expected.push_back(c.name);
    }
    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));
    std::vector<std::string> written;
    for (const WrittenEntry& e : Written().entries) {
        SCOPED_TRACE(e.name);
        written.push_back(e.name);
        const auto c =
            std::find_if(cases.begin(), cases.end(), [&](const NameFlagCase& n) { return n.name == e.name; });
        ASSERT_NE(c, cases.end());
        // The local header must carry the same name bytes as the central header.
        EXPECT_EQ(e.local.name, e.name);
        // Bit 11 (0x0800) of the general-purpose flags is set only for the cases marked utf8. The
        // Latin-1, overlong, surrogate and ASCII names keep it clear.
        EXPECT_EQ((e.flags & 0x0800) != 0, c->utf8);
        EXPECT_EQ(e.local.flags, e.flags);
        EXPECT_EQ(EntryContents(e), e.name);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(written.begin(), written.end());
    // Every file was written exactly once, and none was refused for its name bytes.
    EXPECT_EQ(written, expected);
}

// An OpenDocument package is recognised by its first entry: "mimetype", stored,
// flags 0, no extra field in either header. Everything else keeps the usual rules.
TEST_F(FolderZipperTest, MimetypeComesFirstStoredWithoutExtraFields)
{
    std::string markup;
    // The loop appends the 4-byte "<x/>" until it holds exactly 2000 bytes (500 copies), which
    // deflates well.
    while (markup.size() < 2000)
        markup += "<x/>";
    for (int i = 0; i < 12; ++i)
        Put("a" + std::to_string(i) + ".xml", markup);
    Put("mimetype", "application/vnd.oasis.opendocument.presentation");
    Put("Pictures/mimetype", "only the root one is special");
    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));
    const std::string bytes = ReadFileBytes(Container());
    // Offset 30 is right after the fixed local header. The 8-byte name is followed directly by the
    // 47 bytes of media type, which holds only when there is no extra field and no compression.
    EXPECT_EQ(bytes.substr(30, 8 + 47), "mimetypeapplication/vnd.oasis.opendocument.presentation")
        << "name and data right after the 30-byte header";
    const WrittenZip zip = Written();
    ASSERT_EQ(zip.entries.size(), 14u);
    const WrittenEntry& first = zip.entries[0];
    EXPECT_EQ(first.name, "mimetype");
    // Method 0 is stored, with flags 0 and no extra field in either header.
    EXPECT_EQ(first.method, 0);
    EXPECT_EQ(first.flags, 0);
    EXPECT_EQ(first.local.flags, 0);
    EXPECT_EQ(first.local.method, 0);
    EXPECT_EQ(first.extra, "");
    EXPECT_EQ(first.local.extra, "");
    EXPECT_EQ(EntryContents(first), "application/vnd.oasis.opendocument.presentation");
    for (std::size_t i = 1; i < zip.entries.size(); ++i) {
        SCOPED_TRACE(zip.entries[i].name);
        // Too small to shrink, the other "mimetype" is stored, but as any entry is.
        EXPECT_EQ(zip.entries[i].method, zip.entries[i].name == "Pictures/mimetype" ? 0 : 8);
        // 17 and 9 bytes are the extended-timestamp fields: a 5-byte header plus three 4-byte
        // times in the local header and one in the central header.
        EXPECT_EQ(zip.entries[i].local.extra.size(), 17u);
        EXPECT_EQ(zip.entries[i].extra.size(), 9u);
    }
    // The outside check runs only when unzip is installed; without it the check is skipped and
    // nothing fails.
    if (HaveCommand("unzip")) {
        EXPECT_EQ(RunCommand("unzip -tqq '" + Container().string() + "' >/dev/null 2>&1"), 0);
    }
}

// Markup that deflates the way a presentation's XML does.
std::string Markup(std::size_t size)
{
    std::string out;
    // The style and slide numbers vary with i, so lines repeat like real markup without being one
    // repeated line. resize then cuts the last line so the result is exactly size bytes.
    for (unsigned i = 0; out.size() < size; ++i)
        out += "<text:p text:style-name=\"P" + std::to_string(i % 37) + "\">Slide " + std::to_string(i * 7919 % 1000) +
               "</text:p>\n";
    out.resize(size);
    return out;
}

struct MethodCase
{
    const char* why;
    std::string name;
    std::string data;
    std::uint16_t method;
};

// Data decides the method: what is compressed already is stored, whatever its
// name says, and the rest deflated; every entry reads back as its file.
TEST_F(FolderZipperTest, CompressedDataIsStoredAndEverythingElseDeflated)
{
    // Only the 8-byte PNG signature marks this data as compressed; the rest of the file is markup
    // that would deflate well.
    const std::string png("\x89PNG\r\n\x1A\n", 8);
    const std::string random = IncompressibleBytes(200'000, 3);
    // Random bytes with a kilobyte of zeros every step bytes: every 32 KiB, the
    // fastest deflate keeps 97 % of the first 64 KiB; every 64 KiB, 98.5 %.
    auto patchy = [](std::size_t step, std::uint32_t seed) {
        std::string data = IncompressibleBytes(100'000, seed);
        // The bound at + 1024 <= size keeps the last zero run inside the data. For step 32768 runs
        // start at 0, 32768, 65536 and 98304, so the first 64 KiB hold 2 KiB of zeros. For step
        // 65536 they start at 0 and 65536, leaving one kilobyte in the first 64 KiB.
        for (std::size_t at = 0; at + 1024 <= data.size(); at += step)
            std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(at), 1024, '\0');
        return data;
    };
    // The two mixed files hold the same halves in opposite order: random-first is stored and
    // markup-first is deflated. So the choice rests on the data's start, here its first 64 KiB. An
    // empty file is deflated, yet a two-byte file is stored.
    const std::vector<MethodCase> cases = {
        {"a PNG under another suffix, its rows still markup", "Pictures/scan.dat", png + Markup(100'000), 0},
        {"a JPEG", "Pictures/photo.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + IncompressibleBytes(50'000, 5), 0},
        {"a GIF", "Pictures/anim.gif", "GIF89a" + Markup(5000), 0},
        {"a TIFF", "Pictures/scan.tif", std::string("II*\0", 4) + Markup(5000), 0},
        {"random bytes", "Objects/blob.bin", random, 0},
        {"random for the first 64 KiB, markup after", "mixed-random-first.bin",
         random.substr(0, 65536) + Markup(300'000), 0},
        {"markup for the first 64 KiB, random after", "mixed-markup-first.bin",
         Markup(65536) + random.substr(0, 150'000), 8},
        {"random that shrinks by 3 %", "patchy-32.bin", patchy(32768, 4), 8},
        {"random that shrinks by 1.5 %", "patchy-64.bin", patchy(65536, 6), 0},
        {"XML", "content.xml", Markup(300'000), 8},
        {"a picture's name over markup", "Pictures/fake.png", Markup(20'000), 8},
        {"a tiny file, which no deflate shrinks", "tiny.txt", "ok", 0},
        {"an empty file", "empty.xml", "", 8},
    };
    Put("mimetype", "application/vnd.oasis.opendocument.presentation");
    for (const MethodCase& c : cases)
        Put(c.name, c.data);
    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));

    const WrittenZip zip = Written();
    // One entry more than the cases, for the mimetype put first.
    ASSERT_EQ(zip.entries.size(), cases.size() + 1);
    EXPECT_EQ(zip.entries[0].name, "mimetype");
    EXPECT_EQ(zip.entries[0].method, 0);
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.why);
        const auto e = std::find_if(zip.entries.begin(), zip.entries.end(),
                                    [&](const WrittenEntry& entry) { return entry.name == c.name; });
        ASSERT_NE(e, zip.entries.end());
        EXPECT_EQ(e->method, c.method);
        EXPECT_EQ(e->local.method, c.method);
        // Deflated entries carry flag 0x0002 and stored ones carry no flags, in both headers.
        EXPECT_EQ(e->flags, c.method == 8 ? 0x0002 : 0x0000);
        EXPECT_EQ(e->local.flags, e->flags);
        if (c.method == 0) {
            // A stored entry must hold the source bytes unchanged.
            EXPECT_EQ(e->data, c.data);
        }
        // The compressed size must equal the bytes between the local header and the next record.
        EXPECT_EQ(e->compressedSize, e->data.size());
        EXPECT_EQ(e->uncompressedSize, c.data.size());
        EXPECT_EQ(e->crc, Crc32(c.data));
        // Comparing inside EXPECT_TRUE reports a mismatch without printing both long strings.
        EXPECT_TRUE(EntryContents(*e) == c.data);
    }
    if (HaveCommand("unzip")) {
        EXPECT_EQ(RunCommand("unzip -tqq '" + Container().string() + "' >/dev/null 2>&1"), 0);
    }
}

TEST_F(FolderZipperTest, EmptyTopFolderGivesJustTheEndRecord)
{
    // Folders alone give no entries, so the container is only the 22-byte end record: its
    // signature and 18 zero bytes of counts, sizes and offsets.
    fs::create_directories(m_top / "only" / "folders");
    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));
    EXPECT_EQ(ReadFileBytes(Container()), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST_F(FolderZipperTest, SymbolicLinksInTheTreeAreNotFollowed)
{
    const fs::path outside = m_dir / "outside";
    fs::create_directories(outside / "folder");
    WriteFileBytes(outside / "secret.xml", "not part of the presentation");
    WriteFileBytes(outside / "folder" / "inner.xml", "nor this");
    Put("content.xml", "c");
    // A linked file and a linked folder both point outside the tree; neither may be read.
    fs::create_symlink(outside / "secret.xml", m_top / "linked.xml");
    fs::create_symlink(outside / "folder", m_top / "Linked folder");

    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));
    EXPECT_EQ(Names(Written()), std::vector<std::string>{"content.xml"});
}

TEST_F(FolderZipperTest, ContainerThatCannotBeCreatedIsReportedAndNothingWritten)
{
    Put("content.xml", "c");
    CFolderZipper zipper;
    // The container's parent folder does not exist, so creating the container fails with ENOENT.
    const ZipFolderResult result = zipper.ZipFolder(m_top, m_dir / "missing" / "NOVRAK_talk.odp");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, ENOENT);
    // A failed save must not create the missing folder either.
    EXPECT_FALSE(fs::exists(m_dir / "missing"));
}

// What the writer refuses costs only that file: the container holds the rest,
// counts as written, and says what it left out and why.
TEST_F(FolderZipperTest, RefusedFilesAreLeftOutWithTheirReasonAndTheRestIsWritten)
{
    Put("content.xml", "c");
    // A path below the top folder longer than an entry name may be.
    const std::string longName = std::string(200, 'f') + "/" + std::string(100, 'n') + ".xml";
    Put(longName, "too long a name");
    // A sparse source of 4 GiB: more than the 32-bit size fields hold.
    Put("Pictures/huge.png", "");
    // 1 << 32 is 4 GiB, one byte more than 0xFFFFFFFF.
    fs::resize_file(m_top / "Pictures/huge.png", std::uint64_t{1} << 32);
    Put("styles.xml", "s");
    CFolderZipper zipper;
    const ZipFolderResult result = zipper.ZipFolder(m_top, Container());
    // The save still counts as written, with error 0, even though two files were refused.
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.error, 0);
    std::vector<std::string> names = Names(Written());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"content.xml", "styles.xml"}));
    std::vector<std::tuple<std::string, ZipWriterResult, int>> leftOut;
    for (const ZipLeftOut& refused : result.leftOut)
        leftOut.emplace_back(refused.name, refused.result, refused.error);
    // Sorted, because the left-out order follows the walk.
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(leftOut, (std::vector<std::tuple<std::string, ZipWriterResult, int>>{
                           {"Pictures/huge.png", ZipWriterSourceFailed, EFBIG},
                           {longName, ZipWriterBadArguments, ENAMETOOLONG}}));
    // FilesLeftOut inspects the tree without writing, and must predict the same list that the save
    // reports.
    EXPECT_EQ(LeftOutList(FilesLeftOut(m_top)), LeftOutList(result.leftOut)) << "a check tells what a save does";
}

TEST_F(FolderZipperTest, ACheckLeavesOutTheFilesPastTheLastEntryAsTheWriterDoes)
{
    Put("mimetype", "application/vnd.oasis.opendocument.presentation");
    fs::create_directories(m_top / "p");
    // With the mimetype this makes kZipWriterMaxEntries + 3 files, so three cannot fit.
    for (std::size_t i = 0; i < kZipWriterMaxEntries + 2; ++i)
        WriteFileBytes(m_top / "p" / std::to_string(i), "");
    const std::vector<ZipLeftOut> checked = FilesLeftOut(m_top);
    ASSERT_EQ(checked.size(), 3u) << "the media type and 65,534 files make the container full";
    for (const ZipLeftOut& refused : checked)
        EXPECT_EQ(refused.error, EMFILE) << refused.name;
    CFolderZipper zipper;
    const ZipFolderResult result = zipper.ZipFolder(m_top, Container());
    EXPECT_TRUE(result.written);
    // The check and the save must name the same three files in the same order.
    EXPECT_EQ(LeftOutList(checked), LeftOutList(result.leftOut)) << "in the same order, for the same files";
    EXPECT_EQ(Written().entries.size(), kZipWriterMaxEntries);
}

TEST_F(FolderZipperTest, ContainerThatCannotBeWrittenIsAFailureWithItsReason)
{
    Put("content.xml", "<c/>");
    Put("Pictures/a.png", IncompressibleBytes(3u << 20, 5));
    ZipWriterOptions options;
    // The file system's reserve is reached once the container passes 1 MiB.
    options.checkFreeSpace = [](int fd, std::uint64_t more) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        return static_cast<std::uint64_t>(size) + more > (std::uint64_t{2} << 20) ? ENOSPC : 0;
    };
    CFolderZipper zipper(options);
    const ZipFolderResult result = zipper.ZipFolder(m_top, Container());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, ENOSPC);
    // Running out of space fails the whole save; it does not just leave one file out.
    EXPECT_TRUE(result.leftOut.empty()) << "a full disk is no refused entry";
    EXPECT_LT(fs::file_size(Container()), std::uint64_t{2} << 20) << "the writer stopped at the reserve";
}

TEST_F(FolderZipperTest, MissingTopFolderIsReportedAsIncomplete)
{
    CFolderZipper zipper;
    // A missing top folder gives a result that tests as false.
    EXPECT_FALSE(zipper.ZipFolder(m_dir / "no such folder", Container()));
}

} // namespace
