// Entry extraction: what each kind of row leaves in the work folder, hostile
// names, claimed sizes, input and output failures, the free-space reserve, links,
// stop requests, and the content fallback.

#include "engine/ContentTemplate.h"
#include "engine/EntryExtraction.h"
#include "engine/SalvageScanner.h"
#include "platform/FolderTree.h"
#include "platform/TemporaryFiles.h"
#include "tests/engine/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kLongXml = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
                    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" office:version=\"1.3\">";
    while (s.size() < 5000)
        s += "<office:body/>";
    return s + "</office:document-content>";
}();

// Replaces the free-space test for the life of the object.
class SpaceCheckOverride
{
public:
    explicit SpaceCheckOverride(FreeSpaceCheck check) { SetFreeSpaceCheckForTesting(std::move(check)); }
    ~SpaceCheckOverride() { SetFreeSpaceCheckForTesting({}); }
};

// The path an open descriptor names.
std::string PathOf(int fd)
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

// Scans source, written with bytes, as a damaged file and extracts its rows into
// work through the scan's descriptor.
ExtractionReport ScanAndExtract(RecordingJobUi& ui, const fs::path& source, const fs::path& work,
                                const std::string& bytes, std::atomic<bool>& running)
{
    WriteFileBytes(source, bytes);
    JobThreadParams params{&running, &ui};
    platform::FileHandle input;
    EXPECT_TRUE(ScanForEntries(ui, platform::FromPath(source), params, input));
    fs::create_directory(work);
    return ExtractEntries(ui, work, input.Fd(), platform::FromPath(source), params);
}

class ExtractionTest : public ::testing::Test
{
protected:
    void Repair(const std::string& bytes) { m_report = ScanAndExtract(m_ui, m_source, m_work, bytes, m_running); }
    // The files of the work folder other than what the package fallback adds.
    std::vector<std::string> Salvaged() const
    {
        std::vector<std::string> files;
        for (const auto& f : ListTree(m_work)) {
            if (f != "mimetype" && f != "META-INF/manifest.xml" && f != "content.xml")
                files.push_back(f);
        }
        return files;
    }
    // The red lines of the log, without the listed path in front.
    std::vector<std::string> RedLines() const
    {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < m_ui.log.size(); ++i) {
            if (m_ui.logColours[i] == kLogRed)
                lines.push_back(m_ui.log[i].substr(m_source.string().size()));
        }
        return lines;
    }
    bool PartialLeft() const
    {
        for (const auto& f : ListTree(m_work)) {
            if (f.find(".deckmend-partial-") != std::string::npos)
                return true;
        }
        return false;
    }

    TempDir m_dir;
    fs::path m_source = m_dir / "damaged.odp";
    fs::path m_work = m_dir / "work";
    RecordingJobUi m_ui{{m_source.string()}};
    std::atomic<bool> m_running{true};
    ExtractionReport m_report;
};

TEST_F(ExtractionTest, StoredAndDeflatedEntriesComeBackByteForByte)
{
    const std::string picture = IncompressibleBytes(200000, 3);
    const std::string text(100000, 't');
    ZipBytes z;
    z.Stored("Pictures/a.png", picture).Deflated("Pictures/deep/b.xml", text).DeflatedWithDescriptor("c.txt", "ccc");
    Repair(z.Bytes());
    EXPECT_EQ(Salvaged(), (std::vector<std::string>{"Pictures/a.png", "Pictures/deep/b.xml", "c.txt"}));
    EXPECT_EQ(ReadFileBytes(m_work / "Pictures/a.png"), picture);
    EXPECT_EQ(ReadFileBytes(m_work / "Pictures/deep/b.xml"), text);
    EXPECT_EQ(ReadFileBytes(m_work / "c.txt"), "ccc");
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_TRUE(RedLines().empty());
    EXPECT_EQ(m_report.entriesExtracted, 3u);
    EXPECT_EQ(m_ui.extractions.size(), 1u);
}

// Data whose raw DEFLATE form is exactly as long as the data itself.
std::string DataThatDeflatesToItsOwnSize()
{
    const std::string tail = IncompressibleBytes(2000, 11);
    for (std::size_t k = 0; k < 2000; ++k) {
        const std::string data = std::string(k, 'a') + tail;
        if (RawDeflate(data).size() == data.size())
            return data;
    }
    return {};
}

TEST_F(ExtractionTest, RowKindsTable)
{
    struct Case
    {
        const char* what;
        LocalHeaderFields header;
        std::string data;
        std::optional<std::string> output; // the file "x", or none
    };
    auto header = [](std::uint32_t c, std::uint32_t u) {
        LocalHeaderFields f;
        f.name = "x";
        f.compressedSize = c;
        f.uncompressedSize = u;
        return f;
    };
    const std::string incompressible = IncompressibleBytes(3000, 9);
    const std::string packedIncompressible = RawDeflate(incompressible);
    const std::string packedEmpty = RawDeflate("");
    const std::string packedText = RawDeflate(kLongXml);
    const auto n = [](const std::string& s) { return static_cast<std::uint32_t>(s.size()); };
    const std::vector<Case> cases = {
        {"equal sizes that do not inflate are copied", header(5, 5), "12345", "12345"},
        {"compressed larger than uncompressed still inflates", header(n(packedIncompressible), n(incompressible)),
         packedIncompressible, incompressible},
        {"a deflated empty file gives an empty file", header(n(packedEmpty), 0), packedEmpty, ""},
        {"no compressed bytes give no file", header(0, 10), "", std::nullopt},
        {"corrupt data gives no file", header(40, 400), std::string(40, '\xFF'), std::nullopt},
        {"a stream shorter than claimed gives no file", header(n(packedText), n(kLongXml) + 1), packedText,
         std::nullopt},
        {"a claim of 4 GiB gives no file", header(n(packedText), 0xFFFFFFFFu), packedText, std::nullopt},
        {"data past the end of the file gives no file", header(1000, 1000), "short", std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path work = dir / "work";
        ZipBytes z;
        z.Local(c.header, c.data);
        RecordingJobUi ui;
        std::atomic<bool> running{true};
        const ExtractionReport report = ScanAndExtract(ui, dir / "in.odp", work, z.Bytes(), running);
        if (c.output) {
            EXPECT_EQ(ReadFileBytes(work / "x"), *c.output) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(work / "x")) << c.what;
        }
        for (const auto& f : ListTree(work))
            EXPECT_EQ(f.find("partial"), std::string::npos) << c.what << ": " << f;
        EXPECT_EQ(report.entriesFailedIo, 0u) << c.what << ": damage is no input/output failure";
        for (const ColorRef colour : ui.logColours)
            EXPECT_NE(colour, kLogRed) << c.what << ": damage stays silent";
    }
}

// A deflated entry whose two sizes happen to be equal was once saved as its raw
// DEFLATE bytes. The method decides now: deflated data that inflates to exactly
// its size is the file; anything else with equal sizes is copied as stored.
TEST_F(ExtractionTest, DeflatedEntryWhoseSizesAreEqualIsInflated)
{
    const std::string sameSize = DataThatDeflatesToItsOwnSize();
    ASSERT_FALSE(sameSize.empty());
    const std::string packed = RawDeflate(sameSize);
    ASSERT_EQ(packed.size(), sameSize.size());
    auto header = [&](const std::string& name, std::uint16_t method) {
        LocalHeaderFields f;
        f.name = name;
        f.method = method;
        f.compressedSize = static_cast<std::uint32_t>(packed.size());
        f.uncompressedSize = f.compressedSize;
        return f;
    };
    std::string notDeflate = IncompressibleBytes(packed.size(), 21);
    ZipBytes z;
    z.Local(header("deflated.bin", 8), packed).Local(header("stored.bin", 0), packed);
    z.Local(header("other.bin", 12), packed).Local(header("broken.bin", 8), notDeflate);
    Repair(z.Bytes());
    EXPECT_EQ(ReadFileBytes(m_work / "deflated.bin"), sameSize);
    EXPECT_EQ(ReadFileBytes(m_work / "stored.bin"), packed) << "a stored entry is always copied";
    EXPECT_EQ(ReadFileBytes(m_work / "other.bin"), packed);
    EXPECT_EQ(ReadFileBytes(m_work / "broken.bin"), notDeflate) << "what does not inflate is copied as before";
    EXPECT_EQ(m_report.entriesExtracted, 4u);
    EXPECT_FALSE(PartialLeft());
}

// A damaged size field once ended the scan; every entry after it is extracted now.
TEST_F(ExtractionTest, DamagedSizeFieldLosesOnlyItsOwnEntry)
{
    LocalHeaderFields damaged;
    damaged.name = "Pictures/damaged.png";
    damaged.method = 0;
    damaged.compressedSize = 0x7FFFFFFF;
    damaged.uncompressedSize = 0x7FFFFFFF;
    const std::string picture = IncompressibleBytes(5000, 5);
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation").Local(damaged, picture);
    z.Stored("Pictures/after.png", picture).Deflated("styles.xml", kLongXml);
    Repair(z.Bytes());
    EXPECT_EQ(Salvaged(), (std::vector<std::string>{"Pictures/after.png", "styles.xml"}));
    EXPECT_EQ(ReadFileBytes(m_work / "Pictures/after.png"), picture);
    EXPECT_EQ(ReadFileBytes(m_work / "styles.xml"), kLongXml);
    EXPECT_EQ(m_report.entriesFound, 4u);
    EXPECT_EQ(m_report.entriesExtracted, 3u);
    EXPECT_TRUE(RedLines().empty());
}

// The damaged input is read through the scan's one descriptor: replacing or
// deleting the file by its path after the scan changes nothing.
TEST_F(ExtractionTest, InputOpenedOnceIsReadThroughItsDescriptor)
{
    const std::string picture = IncompressibleBytes(300000, 8);
    ZipBytes z;
    z.Stored("Pictures/a.png", picture).Deflated("b.xml", kLongXml);
    WriteFileBytes(m_source, z.Bytes());
    JobThreadParams params{&m_running, &m_ui};
    platform::FileHandle input;
    ASSERT_TRUE(ScanForEntries(m_ui, platform::FromPath(m_source), params, input));
    fs::remove(m_source);
    ZipBytes other;
    other.Stored("Pictures/a.png", IncompressibleBytes(300000, 9)).Deflated("b.xml", "other");
    WriteFileBytes(m_source, other.Bytes());
    fs::create_directory(m_work);
    const ExtractionReport report = ExtractEntries(m_ui, m_work, input.Fd(), platform::FromPath(m_source), params);
    EXPECT_EQ(ReadFileBytes(m_work / "Pictures/a.png"), picture);
    EXPECT_EQ(ReadFileBytes(m_work / "b.xml"), kLongXml);
    EXPECT_EQ(report.entriesExtracted, 2u);
}

// Input and output failures are logged in red with the system's reason and are
// counted apart from damage; extraction goes on with the next row.
TEST(ExtractionFailures, InputOutputFailuresAreLoggedInRedWithTheReason)
{
    const std::string big = IncompressibleBytes(300000, 2);
    struct Case
    {
        const char* what;
        std::function<void(ZipBytes&)> entries;
        // Runs between the scan and the extraction; may give another input descriptor.
        std::function<void(const fs::path& source, int& inputFd)> before;
        std::function<void()> after;
        std::vector<std::string> red;
        std::size_t failed;
        bool afterSurvives = true; // the row after the failing one is extracted
    };
    int folderFd = -1;
    const char* oldTmpdir = std::getenv("TMPDIR");
    const std::string savedTmpdir = oldTmpdir != nullptr ? oldTmpdir : "";
    rlimit savedSize{};
    ::getrlimit(RLIMIT_FSIZE, &savedSize);
    const std::vector<Case> cases = {
        {"a write fails",
         [&](ZipBytes& z) { z.Stored("big.bin", big); },
         [&](const fs::path&, int&) {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = savedSize;
             small.rlim_cur = 100000;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &savedSize);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         {" entry big.bin could not be written: File too large....\r\n"},
         1},
        {"a create is refused (a name too long; shown as ISO 8859-1)",
         [&](ZipBytes& z) { z.Stored("caf\xE9/" + std::string(300, 'n'), "x"); },
         {},
         {},
         {" entry caf\xC3\xA9/" + std::string(300, 'n') + " could not be written: File name too long....\r\n"},
         1},
        {"no temporary file can be made (a UTF-8 name)",
         [&](ZipBytes& z) {
             z.Deflated("Gr\xC3\xB6\xC3\x9F"
                        "e.xml",
                        kLongXml);
         },
         [&](const fs::path& source, int&) { ::setenv("TMPDIR", source.c_str(), 1); },
         [&] {
             if (oldTmpdir != nullptr)
                 ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
             else
                 ::unsetenv("TMPDIR");
         },
         {" entry Gr\xC3\xB6\xC3\x9F"
          "e.xml could not be unpacked, as no temporary file could be made: Not a "
          "directory....\r\n"},
         1},
        {"the input cannot be read",
         [&](ZipBytes& z) { z.Stored("a.txt", "abc").Deflated("b.xml", kLongXml); },
         [&](const fs::path& source, int& inputFd) {
             folderFd = ::open(source.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
             inputFd = folderFd;
         },
         [&] { ::close(folderFd); },
         {" entry a.txt could not be read: Is a directory....\r\n",
          " entry b.xml could not be read: Is a directory....\r\n",
          " entry after.txt could not be read: Is a directory....\r\n"},
         3,
         false},
        {"the input became shorter",
         [&](ZipBytes& z) { z.Stored("big.bin", big); },
         [&](const fs::path& source, int&) { fs::resize_file(source, 1000); },
         {},
         {" entry big.bin could not be read: the file became shorter while it was read....\r\n",
          " entry after.txt could not be read: the file became shorter while it was read....\r\n"},
         2,
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path source = dir / "in.odp";
        const fs::path work = dir / "work";
        ZipBytes z;
        c.entries(z);
        z.Stored("after.txt", "after");
        WriteFileBytes(source, z.Bytes());
        RecordingJobUi ui;
        std::atomic<bool> running{true};
        JobThreadParams params{&running, &ui};
        platform::FileHandle input;
        ASSERT_TRUE(ScanForEntries(ui, platform::FromPath(source), params, input)) << c.what;
        fs::create_directory(work);
        int inputFd = input.Fd();
        if (c.before)
            c.before(source, inputFd);
        const ExtractionReport report = ExtractEntries(ui, work, inputFd, platform::FromPath(source), params);
        if (c.after)
            c.after();
        std::vector<std::string> red;
        for (std::size_t i = 0; i < ui.log.size(); ++i) {
            if (ui.logColours[i] == kLogRed)
                red.push_back(ui.log[i].substr(source.string().size()));
        }
        EXPECT_EQ(red, c.red) << c.what;
        EXPECT_EQ(report.entriesFailedIo, c.failed) << c.what;
        EXPECT_EQ(report.entriesDroppedForSpace, 0u) << c.what;
        if (c.afterSurvives) {
            EXPECT_EQ(ReadFileBytes(work / "after.txt"), "after") << c.what << ": extraction goes on";
        }
        for (const auto& f : ListTree(work))
            EXPECT_EQ(f.find("partial"), std::string::npos) << c.what << ": " << f;
    }
}

// Names are kept as bytes: a file in the work folder is named with its entry
// name's own bytes, never re-encoded.
TEST_F(ExtractionTest, NamesKeepTheirBytesOnDisk)
{
    ZipBytes z;
    z.Stored("Pictures/Gr\xC3\xB6\xC3\x9F"
             "e.png",
             "utf8")
        .Stored("Pictures\\caf\xE9.png", "latin1");
    Repair(z.Bytes());
    EXPECT_EQ(Salvaged(), (std::vector<std::string>{"Pictures/Gr\xC3\xB6\xC3\x9F"
                                                    "e.png",
                                                    "Pictures/caf\xE9.png"}));
    EXPECT_EQ(ReadFileBytes(m_work / "Pictures/Gr\xC3\xB6\xC3\x9F"
                                     "e.png"),
              "utf8");
    EXPECT_EQ(ReadFileBytes(m_work / "Pictures/caf\xE9.png"), "latin1");
}

TEST_F(ExtractionTest, HostileNamesEndUpBelowTheWorkFolder)
{
    ZipBytes z;
    z.Stored("../x1", "1").Stored("/etc/x2", "2").Stored("C:\\x3", "3").Stored("a\\..\\..\\x4", "4");
    z.Stored("./b/./x5", "5").Stored("..", "6").Stored("c:/d::/x7", "7").Stored("folder/", "8");
    Repair(z.Bytes());
    EXPECT_EQ(Salvaged(), (std::vector<std::string>{"C/x3", "a/x4", "b/x5", "c/d/x7", "etc/x2", "x1"}));
    EXPECT_TRUE(fs::is_directory(m_work / "folder"));
    EXPECT_EQ(ReadFileBytes(m_work / "a/x4"), "4");
    EXPECT_FALSE(fs::exists(m_dir / "x1"));
    EXPECT_FALSE(fs::exists(m_dir / "x4"));
}

// A link planted where a folder or a file of the tree should be is never followed.
TEST_F(ExtractionTest, LinksPlantedInTheTreeAreNeverFollowed)
{
    const fs::path outside = m_dir / "outside";
    fs::create_directories(outside);
    WriteFileBytes(outside / "precious.txt", "keep");
    fs::create_directories(m_work / "deep");
    fs::create_directory_symlink(outside, m_work / "Pictures");
    fs::create_directory_symlink(outside, m_work / "deep/inner");
    fs::create_symlink(outside / "precious.txt", m_work / "a.txt");
    ZipBytes z;
    z.Stored("Pictures/a.png", "p").Stored("deep/inner/b.png", "b").Stored("a.txt", "entry");
    z.Deflated("Pictures/c.xml", kLongXml);
    Repair(z.Bytes());
    EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep");
    std::vector<std::string> outsideFiles = ListTree(outside);
    EXPECT_EQ(outsideFiles, std::vector<std::string>{"precious.txt"});
    EXPECT_FALSE(fs::is_symlink(m_work / "a.txt")) << "the link is replaced by the entry's file";
    EXPECT_EQ(ReadFileBytes(m_work / "a.txt"), "entry");
    // A link opened as a folder without following it is no folder.
    const std::string loop = ": Not a directory....\r\n";
    EXPECT_EQ(RedLines(), (std::vector<std::string>{" entry Pictures/a.png could not be written" + loop,
                                                    " entry deep/inner/b.png could not be written" + loop,
                                                    " entry Pictures/c.xml could not be written" + loop}));
    EXPECT_EQ(m_report.entriesFailedIo, 3u);
}

TEST(ExtractionLinks, WorkFolderThatIsALinkIsNotUsed)
{
    TempDir dir;
    fs::create_directory(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "work");
    ZipBytes z;
    z.Stored("a.txt", "a");
    RecordingJobUi ui;
    std::atomic<bool> running{true};
    const ExtractionReport report = ScanAndExtract(ui, dir / "in.odp", dir / "work", z.Bytes(), running);
    EXPECT_TRUE(fs::is_empty(dir / "target"));
    EXPECT_EQ(report.entriesFailedIo, 1u);
    ASSERT_FALSE(ui.log.empty());
    EXPECT_EQ(ui.log.back(), (dir / "in.odp").string() + " work folder could not be opened: Not a directory....\r\n");
    EXPECT_EQ(ui.logColours.back(), kLogRed);
}

// A name 2000 folders deep is made one folder at a time, holding a couple of
// descriptors, never the whole path.
TEST_F(ExtractionTest, NameTwoThousandLevelsDeepNeedsFewDescriptors)
{
    std::string name;
    for (int i = 0; i < 2000; ++i)
        name += "d/";
    ZipBytes z;
    z.Stored(name + "leaf.txt", "deep").Stored("after.txt", "a");
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit few = saved;
    few.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    Repair(z.Bytes());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(RedLines().empty());
    EXPECT_EQ(m_report.entriesExtracted, 2u);
    int folder = ::open(m_work.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 2000 && folder >= 0; ++i) {
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(folder);
        folder = next;
    }
    ASSERT_GE(folder, 0);
    const int leaf = ::openat(folder, "leaf.txt", O_RDONLY);
    ::close(folder);
    ASSERT_GE(leaf, 0);
    char bytes[8] = {};
    EXPECT_EQ(::read(leaf, bytes, sizeof bytes), 4);
    ::close(leaf);
    EXPECT_EQ(std::string(bytes), "deep");
    EXPECT_EQ(platform::RemoveTree(m_work), 0);
}

TEST_F(ExtractionTest, LaterRowReplacesEarlierAndAFailedLaterRowKeepsIt)
{
    LocalHeaderFields broken;
    broken.name = "a.txt";
    broken.compressedSize = 10;
    broken.uncompressedSize = 50;
    ZipBytes z;
    z.Stored("a.txt", "first").Stored("a.txt", "second").Local(broken, std::string(10, '\xFF'));
    Repair(z.Bytes());
    EXPECT_EQ(ReadFileBytes(m_work / "a.txt"), "second");
}

// A folder that cannot be made is an input/output failure: one red line for the
// entry (no message box that would hold the worker), and extraction goes on.
TEST_F(ExtractionTest, FolderThatCannotBeMadeIsLoggedAndExtractionGoesOn)
{
    ZipBytes z;
    z.Stored("blocker", "file").Stored("blocker/inside.txt", "x").Stored("after.txt", "y");
    Repair(z.Bytes());
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_EQ(RedLines(),
              std::vector<std::string>{" entry blocker/inside.txt could not be written: Not a directory....\r\n"});
    EXPECT_EQ(ReadFileBytes(m_work / "after.txt"), "y");
    EXPECT_EQ(m_report.entriesFailedIo, 1u);
    EXPECT_EQ(m_report.entriesExtracted, 2u);
}

// No write may leave less than the reserve free: checked before an entry is
// written, while it is written, and on the OPC temporary file too.
TEST(ExtractionFreeSpace, EntryThatWouldGoPastTheReserveIsDroppedAndLogged)
{
    const std::string big = IncompressibleBytes(9 << 20, 6); // three chunks
    const std::string text(2 << 20, 'x');
    struct Case
    {
        const char* what;
        std::function<int(int fd, std::uint64_t more, int call)> check;
        std::vector<std::string> red;
        std::size_t dropped;
        std::size_t failed;
    };
    const std::string noSpace = " was left out, as writing it would leave too little free space on the disk: No "
                                "space left on device....\r\n";
    const std::vector<Case> cases = {
        {"before writing: too big for the room left",
         [](int, std::uint64_t more, int) { return more > 1000000 ? ENOSPC : 0; },
         {" entry big.bin" + noSpace, " entry text.xml" + noSpace},
         2,
         0},
        {"while writing: the disk fills up",
         [](int, std::uint64_t, int call) { return call >= 3 ? ENOSPC : 0; },
         {" entry big.bin" + noSpace, " entry text.xml" + noSpace, " entry small.txt" + noSpace},
         3,
         0},
        {"the OPC temporary file counts too",
         [](int fd, std::uint64_t, int) { return PathOf(fd).find("/OPC") != std::string::npos ? ENOSPC : 0; },
         {" entry text.xml" + noSpace},
         1,
         0},
        {"the file system cannot be asked",
         [](int, std::uint64_t, int) { return EIO; },
         {" entry big.bin could not be written: Input/output error....\r\n",
          " entry text.xml could not be written: Input/output error....\r\n",
          " entry small.txt could not be written: Input/output error....\r\n"},
         0,
         3},
    };
    for (const Case& c : cases) {
        int calls = 0;
        SpaceCheckOverride override([&](int fd, std::uint64_t more) { return c.check(fd, more, ++calls); });
        TempDir dir;
        const fs::path work = dir / "work";
        ZipBytes z;
        z.Stored("big.bin", big).Deflated("text.xml", text).Stored("small.txt", "small");
        RecordingJobUi ui;
        std::atomic<bool> running{true};
        const ExtractionReport report = ScanAndExtract(ui, dir / "in.odp", work, z.Bytes(), running);
        std::vector<std::string> red;
        for (std::size_t i = 0; i < ui.log.size(); ++i) {
            if (ui.logColours[i] == kLogRed)
                red.push_back(ui.log[i].substr((dir / "in.odp").string().size()));
        }
        EXPECT_EQ(red, c.red) << c.what;
        EXPECT_EQ(report.entriesDroppedForSpace, c.dropped) << c.what;
        EXPECT_EQ(report.entriesFailedIo, c.failed) << c.what;
        EXPECT_EQ(report.entriesExtracted, 3 - c.dropped - c.failed) << c.what;
        for (const auto& f : ListTree(work))
            EXPECT_EQ(f.find("partial"), std::string::npos) << c.what << ": " << f;
        if (c.dropped + c.failed < 3) {
            EXPECT_EQ(ReadFileBytes(work / "small.txt"), "small") << c.what;
        }
    }
}

// A stop request abandons the entry in progress whole, extracts no later row,
// and still runs the content and package fallbacks.
TEST(ExtractionStop, StopAbandonsTheEntryInProgressAndTheRowsAfterIt)
{
    const std::string big = IncompressibleBytes(20 << 20, 12);
    const std::string text(20 << 20, 'y');
    for (const bool deflated : {false, true}) {
        TempDir dir;
        const fs::path work = dir / "work";
        ZipBytes z;
        z.Stored("first.txt", "first");
        if (deflated)
            z.Deflated("long.xml", text);
        else
            z.Stored("long.bin", big);
        z.Stored("after.txt", "after");
        RecordingJobUi ui;
        std::atomic<bool> running{true};
        int calls = 0;
        // The third look at the disk during the long entry comes with a stop request.
        SpaceCheckOverride override([&](int, std::uint64_t) {
            if (++calls == 4)
                running.store(false);
            return 0;
        });
        const ExtractionReport report = ScanAndExtract(ui, dir / "in.odp", work, z.Bytes(), running);
        const char* what = deflated ? "deflated" : "stored";
        EXPECT_TRUE(report.stopped) << what;
        EXPECT_EQ(report.entriesExtracted, 1u) << what;
        EXPECT_EQ(ListTree(work),
                  (std::vector<std::string>{"META-INF/manifest.xml", "content.xml", "first.txt", "mimetype"}))
            << what;
        EXPECT_EQ(ReadFileBytes(work / "content.xml"), std::string(ContentTemplate())) << what;
        EXPECT_EQ(ui.calls.back(), "SetProgressPos file 3") << what;
        EXPECT_LT(calls, 8) << what << ": nothing more was written after the stop";
    }
}

// A first Ctrl+C takes effect within a second, also inside an entry that would
// take far longer to write.
TEST(ExtractionStop, StopTakesEffectWithinASecondInsideALongEntry)
{
    for (const bool deflated : {false, true}) {
        TempDir dir;
        const fs::path work = dir / "work";
        ZipBytes z;
        if (deflated)
            z.Deflated("long.xml", std::string(32 << 20, 'z'));
        else
            z.Stored("long.bin", IncompressibleBytes(32 << 20, 13));
        RecordingJobUi ui;
        std::atomic<bool> running{true};
        // A slow disk: every chunk takes 100 ms, so the whole entry would take about a second or more.
        std::atomic<bool> writing{false};
        SpaceCheckOverride override([&](int, std::uint64_t) {
            writing.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return 0;
        });
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper([&] {
            for (int waited = 0; !writing.load() && waited < 10000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            stoppedAt = std::chrono::steady_clock::now();
            running.store(false);
        });
        const ExtractionReport report = ScanAndExtract(ui, dir / "in.odp", work, z.Bytes(), running);
        const auto finished = std::chrono::steady_clock::now();
        stopper.join();
        const char* what = deflated ? "deflated" : "stored";
        EXPECT_TRUE(report.stopped) << what;
        EXPECT_LT(std::chrono::duration<double>(finished - stoppedAt).count(), 1.0) << what;
        EXPECT_FALSE(fs::exists(work / "long.xml")) << what;
        EXPECT_FALSE(fs::exists(work / "long.bin")) << what;
    }
}

// The OPC temporary file and the partial output hold the owner's lock from their
// creation and are registered, so a second Ctrl+C removes them.
TEST(ExtractionTemporaries, HoldTheOwnersLockAndAreRegistered)
{
    TempDir dir;
    const fs::path work = dir / "work";
    std::set<std::string> seen;
    std::map<std::string, bool> locked;
    std::map<std::string, bool> removed;
    SpaceCheckOverride override([&](int fd, std::uint64_t) {
        const std::string path = PathOf(fd);
        if (path.ends_with(" (deleted)") || !seen.insert(path).second)
            return 0;
        const int other = ::open(path.c_str(), O_RDONLY);
        locked[path] = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(other);
        platform::RemoveRegisteredTemporaries();
        removed[path] = !fs::exists(path);
        return 0;
    });
    ZipBytes z;
    z.Stored("a.bin", "stored").Deflated("b.xml", kLongXml);
    RecordingJobUi ui;
    std::atomic<bool> running{true};
    const ExtractionReport report = ScanAndExtract(ui, dir / "in.odp", work, z.Bytes(), running);
    int partials = 0;
    int opc = 0;
    for (const std::string& path : seen) {
        const std::string name = fs::path(path).filename().string();
        partials += name.rfind(".deckmend-partial-", 0) == 0;
        opc += name.rfind("OPC", 0) == 0;
        EXPECT_TRUE(locked[path]) << path;
        EXPECT_TRUE(removed[path]) << path;
    }
    EXPECT_EQ(partials, 2);
    EXPECT_EQ(opc, 1);
    EXPECT_EQ(report.entriesExtracted, 0u);
    EXPECT_EQ(report.entriesFailedIo, 2u);
    for (const auto& f : ListTree(work))
        EXPECT_EQ(f.find("partial"), std::string::npos) << f;
}

TEST_F(ExtractionTest, ProgressShowsEachRowThenTheEnd)
{
    ZipBytes z;
    z.Stored("a", "1").Stored("b", "2").Stored("c", "3");
    Repair(z.Bytes());
    std::vector<std::string> progress;
    for (const auto& call : m_ui.calls)
        if (call.find(" file") != std::string::npos && call.rfind("AppendLog", 0) != 0)
            progress.push_back(call);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"RestartEstimate file", "SetProgressRange file 0 3", "SetProgressPos file 0",
                                        "SetProgressPos file 0", "SetProgressPos file 1", "SetProgressPos file 2",
                                        "SetProgressPos file 3"}));
    ASSERT_EQ(m_ui.extractions.size(), 1u);
    EXPECT_EQ(m_ui.extractions[0].entriesFound, 3u);
    EXPECT_EQ(m_ui.extractions[0].entriesExtracted, 3u);
    EXPECT_EQ(m_ui.extractions[0].entriesFailedIo, 0u);
    EXPECT_EQ(m_ui.extractions[0].entriesDroppedForSpace, 0u);
    EXPECT_FALSE(m_ui.extractions[0].stopped);
    EXPECT_FALSE(m_ui.extractions[0].contentXmlSalvaged);
    EXPECT_EQ(m_report.entriesExtracted, 3u) << "the returned report is the one the view was told";
}

TEST_F(ExtractionTest, NoRowsStillGiveTheTemplateContent)
{
    Repair("nothing to salvage here");
    EXPECT_EQ(ReadFileBytes(m_work / "content.xml"), std::string(ContentTemplate()));
}

} // namespace
