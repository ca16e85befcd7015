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
    std::function<void(const fs::path&, const std::string&)> walk = [&](const fs::path& folder,
                                                                        const std::string& prefix) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = prefix + entry.path().filename().string();
            if (entry.is_symlink())
                continue;
            if (entry.is_directory())
                walk(entry.path(), name + "/");
            else if (entry.is_regular_file())
                files.push_back(name);
        }
    };
    walk(root, "");
    const auto mediaType = std::find(files.begin(), files.end(), "mimetype");
    if (mediaType != files.end())
        std::rotate(files.begin(), mediaType, mediaType + 1);
    return files;
}

class FolderZipperTest : public ::testing::Test
{
protected:
    void Put(const std::string& relative, std::string_view bytes)
    {
        const fs::path path = m_top / relative;
        fs::create_directories(path.parent_path());
        WriteFileBytes(path, bytes);
    }
    fs::path Container() const { return m_dir / "NOVRAK_talk.odp"; }
    WrittenZip Written() const { return ParseWrittenZip(ReadFileBytes(Container())); }

    TempDir m_dir;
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
    EXPECT_EQ(Names(zip), DepthFirstFiles(m_top));
    std::vector<std::string> sorted = Names(zip);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ListTree(m_top));
    for (const WrittenEntry& e : zip.entries) {
        EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
        EXPECT_NE(e.name.back(), '/') << "no folder entries";
        EXPECT_EQ(EntryContents(e), ReadFileBytes(m_top / e.name)) << e.name;
    }
}

TEST_F(FolderZipperTest, TopFolderWithTrailingSeparatorGivesTheSameNames)
{
    Put("Pictures/a.png", "a");
    Put("content.xml", "c");
    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top.string() + "/", Container()));
    std::vector<std::string> names = Names(Written());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pictures/a.png", "content.xml"}));
}

// Names go back into the container as the bytes they have on disk, whether
// those are UTF-8 or single bytes of another code page.
TEST_F(FolderZipperTest, EntryNamesAreTheNameBytesOnDiskNotDecodedText)
{
    const std::vector<std::string> names = {"Pictures/Gr\xC3\xB6\xC3\x9F"
                                            "e.png",
                                            "Pictures/caf\xE9.png", "\xE2\x82\xAC.xml"};
    for (const std::string& name : names)
        Put(name, name);
    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));
    std::vector<std::string> written;
    for (const WrittenEntry& e : Written().entries) {
        written.push_back(e.name);
        EXPECT_EQ(e.local.name, e.name);
        EXPECT_EQ(e.flags & 0x0800, 0) << "no UTF-8 flag: the bytes are whatever they were";
        EXPECT_EQ(EntryContents(e), e.name);
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, expected);
}

// An OpenDocument package is recognised by its first entry: "mimetype", stored,
// flags 0, no extra field in either header. Everything else keeps the usual rules.
TEST_F(FolderZipperTest, MimetypeComesFirstStoredWithoutExtraFields)
{
    for (int i = 0; i < 12; ++i)
        Put("a" + std::to_string(i) + ".xml", "<x/>");
    Put("mimetype", "application/vnd.oasis.opendocument.presentation");
    Put("Pictures/mimetype", "only the root one is special");
    CFolderZipper zipper;
    ASSERT_TRUE(zipper.ZipFolder(m_top, Container()));
    const std::string bytes = ReadFileBytes(Container());
    EXPECT_EQ(bytes.substr(30, 8 + 47), "mimetypeapplication/vnd.oasis.opendocument.presentation")
        << "name and data right after the 30-byte header";
    const WrittenZip zip = Written();
    ASSERT_EQ(zip.entries.size(), 14u);
    const WrittenEntry& first = zip.entries[0];
    EXPECT_EQ(first.name, "mimetype");
    EXPECT_EQ(first.method, 0);
    EXPECT_EQ(first.flags, 0);
    EXPECT_EQ(first.local.flags, 0);
    EXPECT_EQ(first.local.method, 0);
    EXPECT_EQ(first.extra, "");
    EXPECT_EQ(first.local.extra, "");
    EXPECT_EQ(EntryContents(first), "application/vnd.oasis.opendocument.presentation");
    for (std::size_t i = 1; i < zip.entries.size(); ++i) {
        SCOPED_TRACE(zip.entries[i].name);
        EXPECT_EQ(zip.entries[i].method, 8);
        EXPECT_EQ(zip.entries[i].local.extra.size(), 17u);
        EXPECT_EQ(zip.entries[i].extra.size(), 9u);
    }
    if (HaveCommand("unzip")) {
        EXPECT_EQ(RunCommand("unzip -tqq '" + Container().string() + "' >/dev/null 2>&1"), 0);
    }
}

TEST_F(FolderZipperTest, EmptyTopFolderGivesJustTheEndRecord)
{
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
    const ZipFolderResult result = zipper.ZipFolder(m_top, m_dir / "missing" / "NOVRAK_talk.odp");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, ENOENT);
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
    fs::resize_file(m_top / "Pictures/huge.png", std::uint64_t{1} << 32);
    Put("styles.xml", "s");
    CFolderZipper zipper;
    const ZipFolderResult result = zipper.ZipFolder(m_top, Container());
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.error, 0);
    std::vector<std::string> names = Names(Written());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"content.xml", "styles.xml"}));
    std::vector<std::tuple<std::string, ZipWriterResult, int>> leftOut;
    for (const ZipLeftOut& refused : result.leftOut)
        leftOut.emplace_back(refused.name, refused.result, refused.error);
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(leftOut, (std::vector<std::tuple<std::string, ZipWriterResult, int>>{
                           {"Pictures/huge.png", ZipWriterSourceFailed, EFBIG},
                           {longName, ZipWriterBadArguments, ENAMETOOLONG}}));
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
    EXPECT_TRUE(result.leftOut.empty()) << "a full disk is no refused entry";
    EXPECT_LT(fs::file_size(Container()), std::uint64_t{2} << 20) << "the writer stopped at the reserve";
}

TEST_F(FolderZipperTest, MissingTopFolderIsReportedAsIncomplete)
{
    CFolderZipper zipper;
    EXPECT_FALSE(zipper.ZipFolder(m_dir / "no such folder", Container()));
}

} // namespace
