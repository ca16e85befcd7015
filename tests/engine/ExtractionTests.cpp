// Entry extraction: what each kind of row leaves in the work folder and tells in
// its report, hostile names, claimed sizes, failures of this machine (which end
// the extraction), the free-space reserve, the descriptor limit, links, stop
// requests, and the content fallback.

#include "engine/ContentTemplate.h"
#include "engine/EntryExtraction.h"
#include "engine/FileOutcome.h"
#include "engine/Salvage.h"
#include "platform/FolderTree.h"
#include "platform/TemporaryFiles.h"
#include "tests/engine/ReportSupport.h"
#include "tests/engine/ScanSupport.h"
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
#include <sys/wait.h>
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

// The path an open descriptor names.
std::string PathOf(int fd)
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

// Extracts the scanned rows into work, reading them through inputFd. The report
// starts as the salvage starts it: the scan's local headers, the work folder made.
FileReport ExtractInto(const ScannedFile& scanned, const fs::path& work, int inputFd,
                       const IStopRequest& stop = NeverStop{}, ISalvageProgress* progress = nullptr,
                       const FreeSpaceCheck& space = {})
{
    NoProgress none;
    FileReport report;
    report.localHeaders = scanned.summary.localHeaders;
    report.workFolderMade = true;
    SalvageIntoWorkFolder(scanned.table, work, inputFd, stop, progress != nullptr ? *progress : none, report,
                          scanned.summary.unsizedContent, space);
    return report;
}

// Scans source, written with bytes, as a damaged file and extracts its rows into
// work through the scan's descriptor.
FileReport ScanAndExtract(const fs::path& source, const fs::path& work, const std::string& bytes,
                          const IStopRequest& stop = NeverStop{}, ISalvageProgress* progress = nullptr,
                          const FreeSpaceCheck& space = {})
{
    WriteFileBytes(source, bytes);
    const ScannedFile scanned = ScanFile(source, stop);
    EXPECT_EQ(scanned.openError, 0);
    fs::create_directory(work);
    return ExtractInto(scanned, work, scanned.input.Fd(), stop, progress, space);
}

// The per-file progress calls, in order.
class RecordingProgress final : public ISalvageProgress
{
public:
    std::vector<std::string> calls;
    void EntriesStarted(std::size_t count) override { calls.push_back("started " + std::to_string(count)); }
    void EntriesDone(std::size_t done) override { calls.push_back("done " + std::to_string(done)); }
};

class ExtractionTest : public ::testing::Test
{
protected:
    void Repair(const std::string& bytes) { m_report = ScanAndExtract(m_source, m_work, bytes); }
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
    // The red lines the log shows for the report, without the path in front.
    std::vector<std::string> RedLines() const { return RedLinesOf(m_report, m_source.string()); }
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
    FileReport m_report;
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
    EXPECT_TRUE(m_report.failures.empty());
    EXPECT_EQ(OutcomesOf(m_report), std::vector<EntryOutcome>(3, EntryOutcome::Extracted));
    for (const EntryReport& e : m_report.entries)
        EXPECT_EQ(e.checksum, ChecksumState::Matched) << e.name;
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
        EntryOutcome outcome;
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
    using enum EntryOutcome;
    const std::vector<Case> cases = {
        {"equal sizes that do not inflate are copied", header(5, 5), "12345", "12345", Extracted},
        {"compressed larger than uncompressed still inflates", header(n(packedIncompressible), n(incompressible)),
         packedIncompressible, incompressible, Extracted},
        {"a deflated empty file gives an empty file", header(n(packedEmpty), 0), packedEmpty, "", Extracted},
        {"no compressed bytes give no file", header(0, 10), "", std::nullopt, Damaged},
        {"corrupt data gives no file", header(40, 400), std::string(40, '\xFF'), std::nullopt, Damaged},
        {"a stream shorter than claimed gives no file", header(n(packedText), n(kLongXml) + 1), packedText,
         std::nullopt, Damaged},
        {"a claim of 4 GiB gives no file", header(n(packedText), 0xFFFFFFFFu), packedText, std::nullopt, Damaged},
        {"data past the end of the file gives no file", header(1000, 1000), "short", std::nullopt, DataPastEnd},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path work = dir / "work";
        ZipBytes z;
        z.Local(c.header, c.data);
        const FileReport report = ScanAndExtract(dir / "in.odp", work, z.Bytes());
        if (c.output) {
            EXPECT_EQ(ReadFileBytes(work / "x"), *c.output) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(work / "x")) << c.what;
        }
        for (const auto& f : ListTree(work))
            EXPECT_EQ(f.find("partial"), std::string::npos) << c.what << ": " << f;
        EXPECT_EQ(OutcomesOf(report), std::vector<EntryOutcome>{c.outcome}) << c.what;
        EXPECT_TRUE(report.failures.empty()) << c.what << ": damage is no failure of this machine";
        EXPECT_EQ(VerdictOf(report), FileVerdict::RepairedWithLosses) << c.what;
        EXPECT_EQ(LossesOf(report).partsLost, c.output ? std::vector<std::string>{} : std::vector<std::string>{"x"})
            << c.what;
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
    EXPECT_EQ(CountOf(m_report, EntryOutcome::Extracted), 4u);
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
    using enum EntryOutcome;
    EXPECT_EQ(OutcomesOf(m_report), (std::vector<EntryOutcome>{Extracted, DataPastEnd, Extracted, Extracted}));
    EXPECT_TRUE(m_report.failures.empty());
    EXPECT_EQ(LossesOf(m_report).partsLost, std::vector<std::string>{"Pictures/damaged.png"});
}

// The damaged input is read through the scan's one descriptor: replacing or
// deleting the file by its path after the scan changes nothing.
TEST_F(ExtractionTest, InputOpenedOnceIsReadThroughItsDescriptor)
{
    const std::string picture = IncompressibleBytes(300000, 8);
    ZipBytes z;
    z.Stored("Pictures/a.png", picture).Deflated("b.xml", kLongXml);
    WriteFileBytes(m_source, z.Bytes());
    const ScannedFile scanned = ScanFile(m_source);
    ASSERT_EQ(scanned.openError, 0);
    fs::remove(m_source);
    ZipBytes other;
    other.Stored("Pictures/a.png", IncompressibleBytes(300000, 9)).Deflated("b.xml", "other");
    WriteFileBytes(m_source, other.Bytes());
    fs::create_directory(m_work);
    const FileReport report = ExtractInto(scanned, m_work, scanned.input.Fd());
    EXPECT_EQ(ReadFileBytes(m_work / "Pictures/a.png"), picture);
    EXPECT_EQ(ReadFileBytes(m_work / "b.xml"), kLongXml);
    EXPECT_EQ(CountOf(report, EntryOutcome::Extracted), 2u);
}

// A failure of this machine ends the extraction: the failing entry and the log
// say why, the rows after it are not reached, its partial file is removed,
// nothing is taken for damage, and the file is not repaired.
TEST(ExtractionFailures, FailureOfThisMachineEndsTheExtractionWithTheReason)
{
    const std::string big = IncompressibleBytes(300000, 2);
    const std::string utf8Name = "Gr\xC3\xB6\xC3\x9F"
                                 "e.bin";
    struct Case
    {
        const char* what;
        std::function<void(ZipBytes&)> entries;
        // Runs between the scan and the extraction; may give another input descriptor.
        std::function<void(const fs::path& source, int& inputFd)> before;
        std::function<void()> after;
        std::vector<EntryOutcome> outcomes; // the entries', after.txt last
        LocalFailure failure;
        std::string red;
    };
    int folderFd = -1;
    rlimit savedSize{};
    ::getrlimit(RLIMIT_FSIZE, &savedSize);
    using enum EntryOutcome;
    using Kind = LocalFailure::Kind;
    const std::vector<Case> cases = {
        {"a write fails (a UTF-8 name)",
         [&](ZipBytes& z) { z.Stored(utf8Name, big); },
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
         {IoFailed, NotReached},
         {Kind::WriteEntry, utf8Name, EFBIG},
         " entry " + utf8Name + " could not be written: File too large....\r\n"},
        {"the input cannot be read",
         [&](ZipBytes& z) { z.Stored("a.txt", "abc").Deflated("b.xml", kLongXml); },
         [&](const fs::path& source, int& inputFd) {
             folderFd = ::open(source.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
             inputFd = folderFd;
         },
         [&] { ::close(folderFd); },
         {IoFailed, NotReached, NotReached},
         {Kind::ReadInput, "a.txt", EISDIR},
         " entry a.txt could not be read: Is a directory....\r\n"},
        {"the input became shorter",
         [&](ZipBytes& z) { z.Stored("big.bin", big); },
         [&](const fs::path& source, int&) { fs::resize_file(source, 1000); },
         {},
         {IoFailed, NotReached},
         {Kind::ReadInput, "big.bin", kInputShrank},
         " entry big.bin could not be read: the file became shorter while it was read....\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path source = dir / "in.odp";
        const fs::path work = dir / "work";
        ZipBytes z;
        c.entries(z);
        z.Stored("after.txt", "after");
        WriteFileBytes(source, z.Bytes());
        const ScannedFile scanned = ScanFile(source);
        ASSERT_EQ(scanned.openError, 0) << c.what;
        fs::create_directory(work);
        int inputFd = scanned.input.Fd();
        if (c.before)
            c.before(source, inputFd);
        const FileReport report = ExtractInto(scanned, work, inputFd);
        if (c.after)
            c.after();
        EXPECT_EQ(OutcomesOf(report), c.outcomes) << c.what;
        ASSERT_EQ(report.failures.size(), 1u) << c.what;
        EXPECT_EQ(report.failures[0].kind, c.failure.kind) << c.what;
        EXPECT_EQ(report.failures[0].entry, c.failure.entry) << c.what;
        EXPECT_EQ(report.failures[0].error, c.failure.error) << c.what;
        EXPECT_EQ(report.entries[0].error, c.failure.error) << c.what;
        EXPECT_EQ(VerdictOf(report), FileVerdict::NotRepaired) << c.what;
        EXPECT_EQ(RedLinesOf(report, source.string()), (std::vector<std::string>{c.red, " not Repaired....\r\n"}))
            << c.what;
        EXPECT_FALSE(fs::exists(work / "after.txt")) << c.what << ": the extraction ended";
        for (const auto& f : ListTree(work))
            EXPECT_EQ(f.find("partial"), std::string::npos) << c.what << ": " << f;
    }
}

// Entries inflate straight from the input: a temporary folder that cannot be
// used changes nothing.
TEST_F(ExtractionTest, DeflatedEntryNeedsNoTemporaryFile)
{
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    WriteFileBytes(m_dir / "not-a-folder", "x");
    ::setenv("TMPDIR", (m_dir / "not-a-folder").c_str(), 1);
    ZipBytes z;
    z.Deflated("Gr\xC3\xB6\xC3\x9F"
               "e.xml",
               kLongXml);
    Repair(z.Bytes());
    if (old != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(ReadFileBytes(m_work / "Gr\xC3\xB6\xC3\x9F"
                                     "e.xml"),
              kLongXml);
    EXPECT_TRUE(m_report.failures.empty());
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

// A link planted where a folder or a file of the tree should be is never
// followed: a link opened as a folder without following it is no folder, so the
// entry below it fails (and ends the extraction); a linked file is replaced.
TEST(ExtractionLinks, LinksPlantedInTheTreeAreNeverFollowed)
{
    struct Case
    {
        const char* what;
        std::function<void(const fs::path& work, const fs::path& outside)> plant;
        std::string name;
        bool deflated;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"a linked folder",
         [](const fs::path& work, const fs::path& outside) {
             fs::create_directory_symlink(outside, work / "Pictures");
         },
         "Pictures/a.png", false, true},
        {"a linked folder, a deflated entry",
         [](const fs::path& work, const fs::path& outside) {
             fs::create_directory_symlink(outside, work / "Pictures");
         },
         "Pictures/c.xml", true, true},
        {"a linked folder deeper down",
         [](const fs::path& work, const fs::path& outside) {
             fs::create_directories(work / "deep");
             fs::create_directory_symlink(outside, work / "deep/inner");
         },
         "deep/inner/b.png", false, true},
        {"a linked file",
         [](const fs::path& work, const fs::path& outside) {
             fs::create_symlink(outside / "precious.txt", work / "a.txt");
         },
         "a.txt", false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path outside = dir / "outside";
        const fs::path work = dir / "work";
        fs::create_directories(outside);
        WriteFileBytes(outside / "precious.txt", "keep");
        fs::create_directories(work);
        c.plant(work, outside);
        ZipBytes z;
        if (c.deflated)
            z.Deflated(c.name, kLongXml);
        else
            z.Stored(c.name, "entry");
        const FileReport report = ScanAndExtract(dir / "in.odp", work, z.Bytes());
        EXPECT_EQ(ReadFileBytes(outside / "precious.txt"), "keep") << c.what;
        EXPECT_EQ(ListTree(outside), std::vector<std::string>{"precious.txt"}) << c.what;
        if (c.fails) {
            ASSERT_EQ(report.failures.size(), 1u) << c.what;
            EXPECT_EQ(report.failures[0].error, ELOOP) << c.what;
            EXPECT_EQ(RedLinesOf(report, (dir / "in.odp").string()),
                      (std::vector<std::string>{" entry " + c.name +
                                                    " could not be written: Too many levels of symbolic links....\r\n",
                                                " not Repaired....\r\n"}))
                << c.what;
        } else {
            EXPECT_TRUE(report.failures.empty()) << c.what;
            EXPECT_FALSE(fs::is_symlink(work / c.name)) << c.what << ": the link is replaced by the entry's file";
            EXPECT_EQ(ReadFileBytes(work / c.name), "entry") << c.what;
        }
    }
}

TEST(ExtractionLinks, WorkFolderThatIsALinkIsNotUsed)
{
    TempDir dir;
    fs::create_directory(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "work");
    ZipBytes z;
    z.Stored("a.txt", "a");
    const FileReport report = ScanAndExtract(dir / "in.odp", dir / "work", z.Bytes());
    EXPECT_TRUE(fs::is_empty(dir / "target"));
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].kind, LocalFailure::Kind::WorkFolder);
    EXPECT_EQ(report.failures[0].error, ENOTDIR);
    EXPECT_EQ(OutcomesOf(report), std::vector<EntryOutcome>{EntryOutcome::NotReached});
    EXPECT_EQ(RedLinesOf(report, (dir / "in.odp").string()),
              (std::vector<std::string>{" its work folder could not be created: Not a directory....\r\n",
                                        " not Repaired....\r\n"}));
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
    EXPECT_TRUE(m_report.failures.empty());
    EXPECT_EQ(CountOf(m_report, EntryOutcome::Extracted), 2u);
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

// A folder that cannot be made, here because an earlier entry is a file of its
// name, is a failure to write: one red line for the entry (no message box that
// would hold the worker), and the extraction ends there.
// Names of the input that cannot all be files (a file where another entry's
// folder goes, a part longer than a name may be) are damage of the input: they
// cost only their own entry, and the file is repaired with that loss.
TEST_F(ExtractionTest, NamesThatCannotBeFilesCostOnlyTheirEntry)
{
    ZipBytes z;
    z.Stored("blocker", "file")
        .Stored("blocker/inside.txt", "x")
        .Stored("Pictures/" + std::string(300, 'n') + ".png", "p")
        .Stored("after.txt", "y");
    Repair(z.Bytes());
    EXPECT_TRUE(m_report.failures.empty());
    using enum EntryOutcome;
    EXPECT_EQ(OutcomesOf(m_report), (std::vector<EntryOutcome>{Extracted, NameClash, NameClash, Extracted}));
    EXPECT_EQ(ReadFileBytes(m_work / "after.txt"), "y");
    EXPECT_EQ(LossesOf(m_report).partsLost.size(), 2u);
    EXPECT_EQ(VerdictOf(m_report), FileVerdict::RepairedWithLosses);
}

// No write may leave less than the reserve free: checked before an entry is
// written and while it is copied or inflated. The entry that would go past it,
// or whose room cannot be asked, ends the extraction: the file is not repaired.
TEST(ExtractionFreeSpace, EntryThatWouldGoPastTheReserveEndsTheExtraction)
{
    const std::string big = IncompressibleBytes(9 << 20, 6); // three chunks
    const std::string text(2 << 20, 'x');
    struct Case
    {
        const char* what;
        std::function<int(int fd, std::uint64_t more, int call)> check;
        std::vector<EntryOutcome> outcomes;
        LocalFailure failure;
        std::string red;
    };
    const char* tmpDir = std::getenv("TMPDIR");
    const std::string noSpace = " was left out, as the work area's file system (TMPDIR=" +
                                std::string(tmpDir != nullptr && *tmpDir != '\0' ? tmpDir : "/tmp") +
                                ") is full; free some space there or set TMPDIR to another place....\r\n";
    using enum EntryOutcome;
    using Kind = LocalFailure::Kind;
    const std::vector<Case> cases = {
        {"before writing: too big for the room left",
         [](int, std::uint64_t more, int) { return more > 1000000 ? ENOSPC : 0; },
         {NoSpace, NotReached, NotReached},
         {Kind::NoSpace, "big.bin", ENOSPC},
         " entry big.bin" + noSpace},
        {"while copying: the disk fills up",
         [](int, std::uint64_t, int call) { return call >= 3 ? ENOSPC : 0; },
         {NoSpace, NotReached, NotReached},
         {Kind::NoSpace, "big.bin", ENOSPC},
         " entry big.bin" + noSpace},
        {"while inflating: the disk fills up",
         [](int, std::uint64_t, int call) { return call >= 6 ? ENOSPC : 0; },
         {Extracted, NoSpace, NotReached},
         {Kind::NoSpace, "text.xml", ENOSPC},
         " entry text.xml" + noSpace},
        {"the file system cannot be asked",
         [](int, std::uint64_t, int) { return EIO; },
         {IoFailed, NotReached, NotReached},
         {Kind::WriteEntry, "big.bin", EIO},
         " entry big.bin could not be written: Input/output error....\r\n"},
        {"too many open files to ask",
         [](int, std::uint64_t, int) { return EMFILE; },
         {IoFailed, NotReached, NotReached},
         {Kind::WriteEntry, "big.bin", EMFILE},
         " entry big.bin could not be written: Too many open files; raise the open-files limit (ulimit -n)....\r\n"},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const FreeSpaceCheck space([&](int fd, std::uint64_t more) { return c.check(fd, more, ++calls); });
        TempDir dir;
        const fs::path work = dir / "work";
        ZipBytes z;
        z.Stored("big.bin", big).Deflated("text.xml", text).Stored("small.txt", "small");
        const FileReport report = ScanAndExtract(dir / "in.odp", work, z.Bytes(), NeverStop{}, nullptr, space);
        EXPECT_EQ(OutcomesOf(report), c.outcomes) << c.what;
        ASSERT_EQ(report.failures.size(), 1u) << c.what;
        EXPECT_EQ(report.failures[0].kind, c.failure.kind) << c.what;
        EXPECT_EQ(report.failures[0].entry, c.failure.entry) << c.what;
        EXPECT_EQ(report.failures[0].error, c.failure.error) << c.what;
        EXPECT_EQ(VerdictOf(report), FileVerdict::NotRepaired) << c.what;
        EXPECT_EQ(RedLinesOf(report, (dir / "in.odp").string()),
                  (std::vector<std::string>{c.red, " not Repaired....\r\n"}))
            << c.what;
        for (const auto& f : ListTree(work))
            EXPECT_EQ(f.find("partial"), std::string::npos) << c.what << ": " << f;
        EXPECT_FALSE(fs::exists(work / "small.txt")) << c.what;
    }
}

// The slides kept from a content.xml that is not well-formed (with more faults
// than the mender takes on) are written under the same reserve; a failure there
// is this machine's too, never taken for a content.xml beyond repair.
TEST(ExtractionFreeSpace, KeptSlidesCountTooAndTheirFailureIsNoLoss)
{
    std::string content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
                          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" office:version=\"1.2\">"
                          "<office:body><office:presentation>";
    for (int i = 0; i < 3; ++i)
        content += "<draw:page draw:name=\"p" + std::to_string(i) + "\"/>";
    content += std::string(kMaxXmlMends + 1, '&') + "</office:presentation></office:body></office:document-content>";
    for (const int error : {0, ENOSPC, EMFILE}) {
        TempDir dir;
        int calls = 0;
        int extractionCalls = -1;
        // Every look at the disk after the rows' own fails.
        const FreeSpaceCheck space([&](int, std::uint64_t) { return ++calls > extractionCalls ? error : 0; });
        ZipBytes z;
        z.Deflated("content.xml", content);
        WriteFileBytes(dir / "in.odp", z.Bytes());
        const ScannedFile scanned = ScanFile(dir / "in.odp");
        fs::create_directory(dir / "work");
        // The rows' own looks: a deflated entry of one chunk looks twice.
        extractionCalls = 2;
        const FileReport report = ExtractInto(scanned, dir / "work", scanned.input.Fd(), NeverStop{}, nullptr, space);
        if (error == 0) {
            EXPECT_EQ(report.content, ContentState::Partial);
            EXPECT_EQ(report.contentUnits, 3u);
            EXPECT_GT(calls, extractionCalls) << "the kept slides were written under the reserve";
            continue;
        }
        EXPECT_EQ(VerdictOf(report), FileVerdict::NotRepaired) << error << ": " << OutcomeOf(report).sentence;
        EXPECT_EQ(report.failures.empty() ? 0 : report.failures[0].error, error);
    }
}

// A report in a line: the verdict, the open error, the failures' reasons, then
// the sentence.
std::string ReportLine(const FileReport& report)
{
    std::string line = std::to_string(static_cast<int>(VerdictOf(report))) + " " + std::to_string(report.openError);
    for (const LocalFailure& failure : report.failures)
        line += " " + std::to_string(failure.error);
    return line + ": " + OutcomeOf(report).sentence;
}

// The report line of the salvage of input into work in a child process whose
// descriptor limit leaves only `spare` descriptors to open, so that the test
// process keeps its own limit.
std::string SalvageWithFewDescriptors(const fs::path& input, const fs::path& work, int spare)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The limit below which exactly `spare` descriptor numbers are free.
        int limit = 0;
        for (int free = 0; free < spare || ::fcntl(limit, F_GETFD) != -1; ++limit) {
            if (::fcntl(limit, F_GETFD) == -1)
                ++free;
        }
        rlimit few{};
        ::getrlimit(RLIMIT_NOFILE, &few);
        few.rlim_cur = static_cast<rlim_t>(limit);
        std::string line = "setrlimit failed";
        if (::setrlimit(RLIMIT_NOFILE, &few) == 0) {
            NoProgress progress;
            line = ReportLine(SalvageFile(input, work, NeverStop{}, progress));
        }
        (void)!::write(pipeFds[1], line.data(), line.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string line;
    char buffer[512];
    for (ssize_t n; child > 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return line;
}

// Running out of descriptors is a failure of this machine wherever it strikes
// (opening the input, the work folder, a folder, an entry's file, the content
// and package fallbacks): the file is not repaired, or, once there are enough,
// repaired exactly as without a limit; never repaired with other losses.
TEST(ExtractionDescriptors, TooFewDescriptorsIsAFailureNeverALoss)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime opens descriptors of its own in the limited child
    // and ends it; the plain build runs this test.
    GTEST_SKIP() << "not under AddressSanitizer";
#endif
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x20\x08\x02\0\0\0\0\0\0\0", 33);
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.presentation\"/></manifest:manifest>";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string unlimited; // the report line without a limit
    };
    std::vector<Case> cases;
    {
        ZipBytes z;
        z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation")
            .Deflated("content.xml", kLongXml)
            .Deflated("styles.xml", kLongXml)
            .Stored("Pictures/1/2/3/4/5/6/7/8/a.png", png)
            .Deflated("META-INF/manifest.xml", manifest);
        cases.push_back({"a whole presentation", z.Bytes(), "0 0: repaired"});
    }
    {
        ZipBytes z;
        z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation")
            .Deflated("styles.xml", kLongXml)
            .Stored("Pictures/1/2/3/4/5/6/7/8/a.png", png)
            .Stored("Pictures/b.png", png);
        cases.push_back({"lost slides, their pictures on pages of their own", z.Bytes(),
                         "1 0: repaired with losses: slides replaced by an empty slide and 2 pages of surviving "
                         "pictures"});
    }
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path input = dir / "in.odp";
        WriteFileBytes(input, c.bytes);
        NoProgress progress;
        ASSERT_EQ(ReportLine(SalvageFile(input, dir / "unlimited", NeverStop{}, progress)), c.unlimited) << c.what;
        bool asWithoutLimit = false;
        bool failedInTheWorkFolder = false;
        for (int spare = 0; spare < 32 && !asWithoutLimit; ++spare) {
            const fs::path work = dir / ("work" + std::to_string(spare));
            const std::string line = SalvageWithFewDescriptors(input, work, spare);
            asWithoutLimit = line == c.unlimited;
            if (asWithoutLimit)
                break;
            EXPECT_EQ(line.rfind("3 ", 0), 0u) << c.what << ", " << spare << " spare: " << line;
            EXPECT_NE(line.find(" " + std::to_string(EMFILE)), std::string::npos) << c.what << ": " << line;
            EXPECT_NE(line.find("Too many open files"), std::string::npos) << c.what << ": " << line;
            failedInTheWorkFolder = failedInTheWorkFolder || fs::exists(work);
        }
        EXPECT_TRUE(asWithoutLimit) << c.what << ": enough descriptors repair it";
        EXPECT_TRUE(failedInTheWorkFolder) << c.what << ": some limit strikes after the work folder is made";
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
        std::atomic<bool> running{true};
        int calls = 0;
        // The third look at the disk during the long entry comes with a stop request.
        const FreeSpaceCheck space([&](int, std::uint64_t) {
            if (++calls == 4)
                running.store(false);
            return 0;
        });
        RecordingProgress progress;
        const FileReport report =
            ScanAndExtract(dir / "in.odp", work, z.Bytes(), RunningFlagStop(running), &progress, space);
        const char* what = deflated ? "deflated" : "stored";
        EXPECT_TRUE(report.stopped) << what;
        using enum EntryOutcome;
        EXPECT_EQ(OutcomesOf(report), (std::vector<EntryOutcome>{Extracted, NotReached, NotReached})) << what;
        EXPECT_TRUE(report.failures.empty()) << what << ": a stop is no failure";
        EXPECT_EQ(ListTree(work),
                  (std::vector<std::string>{"META-INF/manifest.xml", "content.xml", "first.txt", "mimetype"}))
            << what;
        EXPECT_EQ(ReadFileBytes(work / "content.xml"), std::string(ContentTemplate(DocumentKind::Presentation)))
            << what;
        EXPECT_EQ(progress.calls.back(), "done 3") << what;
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
        std::atomic<bool> running{true};
        // A slow disk: every chunk takes 100 ms, so the whole entry would take about a second or more.
        std::atomic<bool> writing{false};
        const FreeSpaceCheck space([&](int, std::uint64_t) {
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
        const FileReport report =
            ScanAndExtract(dir / "in.odp", work, z.Bytes(), RunningFlagStop(running), nullptr, space);
        const auto finished = std::chrono::steady_clock::now();
        stopper.join();
        const char* what = deflated ? "deflated" : "stored";
        EXPECT_TRUE(report.stopped) << what;
        EXPECT_LT(std::chrono::duration<double>(finished - stoppedAt).count(), 1.0) << what;
        EXPECT_FALSE(fs::exists(work / "long.xml")) << what;
        EXPECT_FALSE(fs::exists(work / "long.bin")) << what;
    }
}

// The partial output of a stored and of a deflated entry holds the owner's lock
// from its creation and is registered, so a second Ctrl+C removes it (and the
// entry then fails).
TEST(ExtractionTemporaries, HoldTheOwnersLockAndAreRegistered)
{
    for (const bool deflated : {false, true}) {
        const char* what = deflated ? "deflated" : "stored";
        TempDir dir;
        const fs::path work = dir / "work";
        std::set<std::string> seen;
        std::map<std::string, bool> locked;
        std::map<std::string, bool> removed;
        const FreeSpaceCheck space([&](int fd, std::uint64_t) {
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
        if (deflated)
            z.Deflated("b.xml", kLongXml);
        else
            z.Stored("a.bin", "stored");
        const FileReport report = ScanAndExtract(dir / "in.odp", work, z.Bytes(), NeverStop{}, nullptr, space);
        ASSERT_EQ(seen.size(), 1u) << what;
        const std::string& path = *seen.begin();
        EXPECT_EQ(fs::path(path).filename().string().rfind(".deckmend-partial-", 0), 0u) << what << ": " << path;
        EXPECT_TRUE(locked[path]) << what << ": " << path;
        EXPECT_TRUE(removed[path]) << what << ": " << path;
        EXPECT_EQ(OutcomesOf(report), std::vector<EntryOutcome>{EntryOutcome::IoFailed}) << what;
        for (const auto& f : ListTree(work))
            EXPECT_EQ(f.find("partial"), std::string::npos) << what << ": " << f;
    }
}

TEST_F(ExtractionTest, ProgressShowsEachRowThenTheEnd)
{
    ZipBytes z;
    z.Stored("a", "1").Stored("b", "2").Stored("c", "3");
    WriteFileBytes(m_source, z.Bytes());
    const ScannedFile scanned = ScanFile(m_source);
    fs::create_directory(m_work);
    RecordingProgress progress;
    const FileReport report = ExtractInto(scanned, m_work, scanned.input.Fd(), NeverStop{}, &progress);
    EXPECT_EQ(progress.calls,
              (std::vector<std::string>{"started 3", "done 0", "done 0", "done 1", "done 2", "done 3"}));
    EXPECT_EQ(OutcomesOf(report), std::vector<EntryOutcome>(3, EntryOutcome::Extracted));
    EXPECT_TRUE(report.failures.empty());
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.content, ContentState::Template) << "no content.xml was salvaged";
}

// A name no package may carry is written, then removed by the package fallback:
// its entry says so, and it is told as a removed part, never as extracted.
TEST_F(ExtractionTest, NameWithControlCharactersIsRemovedAndToldSo)
{
    const std::string name = "Pictures/\x1b[31mred.png";
    ZipBytes z;
    z.Stored(name, "picture").Stored("Pictures/plain.png", "plain");
    Repair(z.Bytes());
    EXPECT_EQ(Salvaged(), std::vector<std::string>{"Pictures/plain.png"});
    ASSERT_NE(EntryNamed(m_report, name), nullptr);
    EXPECT_EQ(EntryNamed(m_report, name)->outcome, EntryOutcome::RemovedName);
    EXPECT_EQ(EntryNamed(m_report, "Pictures/plain.png")->outcome, EntryOutcome::Extracted);
    EXPECT_EQ(LossesOf(m_report).partsRemoved, std::vector<std::string>{name});
    EXPECT_EQ(VerdictOf(m_report), FileVerdict::RepairedWithLosses);
    const std::vector<std::string> red = RedLines();
    EXPECT_NE(std::find(red.begin(), red.end(),
                        " entries were damaged beyond use and were removed from the repaired file: "
                        "Pictures/\xEF\xBF\xBD[31mred.png....\r\n"),
              red.end())
        << "the log names it with the control character shown as U+FFFD";
}

TEST_F(ExtractionTest, NoRowsStillGiveTheTemplateContent)
{
    Repair("nothing to salvage here");
    EXPECT_EQ(ReadFileBytes(m_work / "content.xml"), std::string(ContentTemplate(DocumentKind::Presentation)));
    EXPECT_EQ(m_report.content, ContentState::Template);
}

} // namespace
