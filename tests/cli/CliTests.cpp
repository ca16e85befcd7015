// deckmend-cli as a user runs it: arguments, exit status, what it prints and
// what it leaves on disk.

#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Both spawn helpers run this path directly, with no PATH lookup, so the build must define
// DECKMEND_BINARY_DIR as the folder holding the built program.
const char* const kCli = DECKMEND_BINARY_DIR "/cli/deckmend-cli";

// Everything one run leaves behind. The exit code goes into status, or 128 plus the signal number
// when a signal ended it; -1 means the run never got that far. The out and err strings hold every
// byte the run wrote, in order.
struct CliRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// How a run is started, beyond its arguments.
struct CliSetup
{
    std::vector<std::string> env; // added to TMPDIR and PATH
    std::optional<fs::path> cwd;
    bool stdoutReaderGone = false;     // standard output is a pipe nobody reads any more
    std::optional<fs::path> stdinFile; // standard input reads this file
    std::optional<rlim_t> openFiles;   // the run's limit of open descriptors
};

// Lets a run remove leftovers at once instead of waiting for them to age.
CliSetup NoStaleWait()
{
    CliSetup setup;
    setup.env = {"DECKMEND_TEST_STALE_AGE=0"};
    return setup;
}

using Clock = std::chrono::steady_clock;
// Called about every 20 ms while the run goes on, with what it printed so far.
using CliWatch = std::function<void(pid_t pid, const CliRun& sofar)>;

// Runs the program with TMPDIR set to tmp, so its private folder is the test's.
CliRun RunCli(const std::vector<std::string>& args, const fs::path& tmp, const CliSetup& setup,
              const CliWatch& watch = {})
{
    // Both pipes are close-on-exec. The child keeps only the copies duplicated onto descriptors 1
    // and 2, and any nested run started from a watch inherits no stray write ends that would hold
    // off end of file here.
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    // The read end is closed before the spawn, so every write the child makes to standard output
    // finds no reader, while standard error is still collected.
    if (setup.stdoutReaderGone) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A duplicated descriptor does not carry O_CLOEXEC, so the child's descriptors 1 and 2 survive
    // the exec even though the pipe ends themselves do not.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    if (setup.cwd)
        posix_spawn_file_actions_addchdir_np(&actions, setup.cwd->c_str());
    // Without this, the child reads the test's own standard input.
    if (setup.stdinFile)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, setup.stdinFile->c_str(), O_RDONLY, 0);
    // The environment is built from scratch. The child sees only TMPDIR, this PATH and the setup's
    // extra entries, and nothing of the test's own environment.
    std::vector<std::string> env = {"TMPDIR=" + tmp.string(), "PATH=/usr/bin:/bin"};
    env.insert(env.end(), setup.env.begin(), setup.env.end());
    // The pointers aim into the strings in env, which outlive the spawn; the null entry ends the
    // list as exec requires.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The program path doubles as argv[0], followed by the caller's arguments unchanged.
    std::vector<std::string> argvStore = {kCli};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child takes the limit over from this process: lowered only around the spawn.
    rlimit limits{};
    // The current limits are kept so the exact soft limit can be put back right after the spawn.
    getrlimit(RLIMIT_NOFILE, &limits);
    if (setup.openFiles) {
        rlimit lowered = limits;
        // Only the soft limit is lowered and the hard one is left as it was, so this process may
        // raise it again at the next step without privilege. For example, openFiles = 8 starts the
        // child with a soft limit of 8 descriptors, including its three standard ones.
        lowered.rlim_cur = *setup.openFiles;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    EXPECT_EQ(posix_spawn(&pid, kCli, &actions, nullptr, argv.data(), envp.data()), 0);
    // Restored at once: the test process, and every later run, gets its usual limit back.
    if (setup.openFiles)
        setrlimit(RLIMIT_NOFILE, &limits);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write ends, or reading could never see end of file, because a
    // writer would stay open here.
    close(outPipe[1]);
    close(errPipe[1]);

    CliRun run;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // This counts the streams still being read; with stdoutReaderGone only standard error is
    // counted, and fds[0] holds -1, which poll skips.
    int open = setup.stdoutReaderGone ? 1 : 2;
    while (open > 0) {
        // The 20 ms timeout keeps the watch called at that pace even while the child prints
        // nothing; poll's return value is not needed because revents is checked per descriptor.
        poll(fds, 2, 20);
        for (auto& f : fds) {
            // POLLHUP is taken as well as POLLIN, so a pipe closed with no data left is still read
            // once, returns 0 and is closed here.
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(f.fd, buffer, sizeof buffer);
            // A read of 0 means every writer has closed the pipe. An error is handled the same
            // way, so the loop cannot spin on a broken descriptor.
            if (n <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
            } else {
                (f.fd == outPipe[0] ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        // The watch also runs after the final close, and it runs with the child possibly still
        // alive. The loop ends on the pipes' closing, not on the child's exit, and the exit status
        // is collected only by the waitpid below.
        if (watch)
            watch(pid, run);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit keeps its code; a death by signal becomes 128 plus the signal, so SIGINT (2)
    // gives 130 and SIGKILL (9) gives 137. This is the same number the program returns when it
    // handles the signal itself and exits with that code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// interruptAfter, when set, sends SIGINT that long after the start.
CliRun RunCli(const std::vector<std::string>& args, const fs::path& tmp,
              std::optional<std::chrono::milliseconds> interruptAfter = std::nullopt)
{
    // The delay is measured from just before the spawn.
    const auto start = Clock::now();
    bool interrupted = false;
    // The flag is captured by reference, so SIGINT is sent once only, at the first watch call at
    // or after the delay. The poll pace makes that up to about 20 ms late.
    return RunCli(args, tmp, CliSetup{}, [&](pid_t pid, const CliRun&) {
        if (interruptAfter && !interrupted && Clock::now() - start >= *interruptAfter) {
            kill(pid, SIGINT);
            interrupted = true;
        }
    });
}

// Sends the signals in turn as soon as a hidden file (the container being
// written) shows in folder; nothing when the save never starts.
CliWatch SignalsMidSave(const fs::path& folder, std::vector<int> signals)
{
    // Each returned watch owns copies of the folder and the signal list and its own sent flag, so
    // two watches never share state.
    return [folder, signals, sent = false](pid_t pid, const CliRun&) mutable {
        if (sent)
            return;
        std::error_code ec;
        // The error_code form makes a folder that cannot be opened yield an empty scan instead of
        // throwing, so the watch just tries again at the next call.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            // Any name that starts with a dot counts. The out folders these tests watch are empty
            // before the save, so the first hidden file is taken to be the container being
            // written.
            if (entry.path().filename().string().starts_with(".")) {
                // All the signals go out within this one call. The poll loop stands still during
                // the sleeps, while the child keeps working.
                for (std::size_t i = 0; i < signals.size(); ++i) {
                    // Two of a kind sent together arrive as one.
                    if (i > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    kill(pid, signals[i]);
                }
                // Once set, the watch does nothing more, even though the hidden file may still be
                // there at later calls.
                sent = true;
                return;
            }
        }
    };
}

const std::string kContent =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">" +
    std::string(5000, 'c') + "</office:document-content>";

std::string DamagedContainer()
{
    // Three entries: the stored mimetype, a deflated content.xml whose sizes follow in a data
    // descriptor, and a picture of incompressible bytes. A repair has to find all three from their
    // local headers, and the tests expect entriesFound to be 3.
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.DeflatedWithDescriptor("content.xml", kContent);
    z.Deflated("Pictures/a.png", IncompressibleBytes(3000, 4));
    z.CentralDirectory();
    std::string bytes = z.Bytes();
    // Wipe the central directory and the end record.
    const std::size_t directory = GetU32(bytes, bytes.size() - 6);
    // The file keeps its length; only the directory and the end record become zero bytes, so the
    // local headers and entry data stay intact.
    std::fill(bytes.begin() + static_cast<long>(directory), bytes.end(), '\0');
    return bytes;
}

// A presentation with one large picture, so that saving it takes a while.
std::string LargePresentation()
{
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.Deflated("content.xml", kContent);
    // Sixteen letters at random: the save deflates it, which takes long enough
    // to be interrupted (incompressible data would be stored at disk speed).
    std::string slow = IncompressibleBytes(std::size_t{32} << 20, 7);
    // Keeping the low four bits maps every byte to one of the sixteen letters 'a' to 'p'. This
    // leaves about four bits of randomness per byte, so deflate can halve the data but must work
    // through all 32 MiB.
    for (char& c : slow)
        c = static_cast<char>('a' + (static_cast<unsigned char>(c) & 15));
    z.Stored("Pictures/big.bin", slow);
    return z.Bytes();
}

// One deflated entry of a few MB that inflates to 1 GiB: the same fully flushed
// deflate block over and over, each block starting without history.
std::string HugeInflatingPresentation()
{
    // 256 random bytes repeated until the chunk reaches 1 MiB. Since 2^20 is a multiple of 256,
    // that is exactly 4096 copies and exactly 1,048,576 bytes.
    const std::string pattern = IncompressibleBytes(256, 9);
    std::string chunk;
    while (chunk.size() < (std::size_t{1} << 20))
        chunk += pattern;
    z_stream zs{};
    // windowBits -15 selects raw deflate with no zlib header, which is the form a ZIP entry holds;
    // level 6 and memLevel 8 are zlib's usual defaults.
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    auto deflateChunk = [&zs](std::string_view in, int flush) {
        // The output room is the input size plus 1024 bytes, which is enough for one flushed chunk
        // of this data.
        std::string out(in.size() + 1024, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs.avail_in = static_cast<uInt>(in.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, flush);
        out.resize(out.size() - zs.avail_out);
        return out;
    };
    // A full flush empties the history, so every block after this one starts alike. The first
    // output is kept apart, and the third call checks that the second one repeats exactly before
    // it is copied.
    const std::string first = deflateChunk(chunk, Z_FULL_FLUSH);
    const std::string block = deflateChunk(chunk, Z_FULL_FLUSH);
    EXPECT_EQ(deflateChunk(chunk, Z_FULL_FLUSH), block) << "a flushed block repeats exactly";
    // Z_FINISH with no input adds only the closing empty block that ends the deflate stream.
    const std::string last = deflateChunk({}, Z_FINISH);
    deflateEnd(&zs);

    // 1024 chunks of 1 MiB inflate to 1 GiB.
    constexpr int kChunks = 1024;
    // first plus two blocks stand for the three deflate calls above, and the loop from 3 adds 1021
    // more, giving 1024 blocks that match kChunks.
    std::string packed = first + block + block;
    for (int i = 3; i < kChunks; ++i)
        packed += block;
    packed += last;
    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    uLong crc = 0;
    // crc32_combine appends one chunk's CRC at a time with the chunk's length. The CRC of the full
    // 1 GiB is built this way without inflating or holding it.
    for (int i = 0; i < kChunks; ++i)
        crc = crc32_combine(crc, chunkCrc, static_cast<z_off_t>(chunk.size()));

    LocalHeaderFields f;
    f.name = "Pictures/huge.bin";
    f.crc = static_cast<std::uint32_t>(crc);
    f.compressedSize = static_cast<std::uint32_t>(packed.size());
    // 1024 times 2^20 is 2^30, which still fits in the 32-bit size field, so no ZIP64 fields are
    // needed.
    f.uncompressedSize = static_cast<std::uint32_t>(chunk.size() * kChunks);
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.Deflated("content.xml", kContent);
    // Local writes the header with these fields as given and the packed data after it, so the
    // entry claims exactly what the helpers computed.
    z.Local(f, packed);
    return z.Bytes();
}

std::vector<std::string> Names(const fs::path& folder)
{
    // The plain iterator throws if the folder is missing, so callers use this only on folders that
    // must exist.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted by bytes, so comparisons do not depend on the order in which the file system lists
    // entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary folder holding a tmp folder that is passed as TMPDIR and a
// damaged talk.odp. m_dir comes first among the members, so it is built before the paths derived
// from it.
class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only TMPDIR is made here. The private folder m_private is left for the program to
        // create, and its name holds the real user ID.
        fs::create_directory(m_tmp);
        WriteFileBytes(m_file, DamagedContainer());
    }
    TempDir m_dir;
    fs::path m_tmp = m_dir / "tmp";
    fs::path m_file = m_dir / "talk.odp";
    fs::path m_private = m_tmp / ("tavrel-deckmend-" + std::to_string(getuid()));
};

TEST_F(CliTest, UsageErrors)
{
    // In order: no file, an unknown option, --media with only a file name but called with an
    // unknown… no, with a file, --work-dir with no value, and --out whose value takes x.odp,
    // leaving no file. Each one must end in status 2 with the usage line.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--bogus", "x.odp"}, {"--media", "x.odp"}, {"--work-dir"}, {"--out", "x.odp"}}) {
        const CliRun r = RunCli(args, m_tmp);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("usage: deckmend-cli"), std::string::npos);
    }
    // --help on its own is a success, not a usage error.
    EXPECT_EQ(RunCli({"--help"}, m_tmp).status, 0);
}

TEST_F(CliTest, KeepsTheSalvagedTreeInAnEmptyWorkDir)
{
    // Neither "new" nor "work" exists beforehand, so the program has to create both levels.
    const fs::path work = m_dir / "new/work";
    const CliRun r = RunCli({"--log", "--work-dir", work.string(), m_file.string()}, m_tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind from position 0 can match only at the start, so this checks that the log begins with
    // the opening line.
    EXPECT_EQ(r.out.rfind(m_file.string() + " file is open....\n", 0), 0u);
    EXPECT_NE(r.out.find(m_file.string() + "  Repaired....\n"), std::string::npos);
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << "no colours when not a terminal";
    // The tree is named after the input file with a 0 added, and the extracted content must equal
    // what was packed.
    EXPECT_EQ(ReadFileBytes(work / "talk.odp0/content.xml"), kContent);
    EXPECT_EQ(ReadFileBytes(work / "talk.odp0/Pictures/a.png"), IncompressibleBytes(3000, 4));
    // The input had no manifest, so its presence shows that the repair writes one.
    EXPECT_TRUE(fs::exists(work / "talk.odp0/META-INF/manifest.xml"));
}

TEST_F(CliTest, RefusesAWorkDirThatHoldsAnything)
{
    const fs::path work = m_dir / "mine";
    fs::create_directory(work);
    WriteFileBytes(work / "precious.txt", "keep");
    const CliRun r = RunCli({"--work-dir", work.string(), m_file.string()}, m_tmp);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("must be an empty folder"), std::string::npos);
    // The refusal comes before anything in the folder is touched.
    EXPECT_EQ(ReadFileBytes(work / "precious.txt"), "keep");
    WriteFileBytes(m_dir / "plain", "x");
    // A path that names a plain file is refused with the same status.
    EXPECT_EQ(RunCli({"--work-dir", (m_dir / "plain").string(), m_file.string()}, m_tmp).status, 2);
}

TEST_F(CliTest, BadFilesGetALineAndTheRunGoesOn)
{
    fs::create_directory(m_dir / "folder.odp");
    const fs::path missing = m_dir / "missing.odp";
    const CliRun r = RunCli({"--json", missing.string(), (m_dir / "folder.odp").string(), m_file.string()}, m_tmp);
    // Status 1 because some files were not repaired, although the run carried on to the good file.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("deckmend-cli: " + missing.string() + ": No such file or directory\n"), std::string::npos);
    EXPECT_NE(r.err.find("folder.odp: it is not a regular file"), std::string::npos) << r.err;
    const Json report = Json::parse(r.out);
    // The report lists files in argument order: the missing file is index 0, the folder is index 1
    // and the good file is index 2.
    ASSERT_EQ(report["files"].size(), 3u);
    const Json& missingFile = report["files"][0];
    EXPECT_EQ(missingFile["path"], missing.string());
    EXPECT_EQ(missingFile["repaired"], false);
    EXPECT_EQ(missingFile["outcome"], "not repaired");
    EXPECT_EQ(missingFile["detail"], "could not be opened: No such file or directory");
    EXPECT_EQ(missingFile["failures"][0]["reason"], "No such file or directory");
    const Json& good = report["files"][2];
    EXPECT_EQ(good["path"], m_file.string());
    EXPECT_EQ(good["repaired"], true);
    EXPECT_EQ(good["outcome"], "repaired");
    EXPECT_EQ(good["detail"], "");
    // The three entries DamagedContainer packs, all recovered from local headers with none
    // dropped.
    EXPECT_EQ(good["entriesFound"], 3);
    EXPECT_EQ(good["entriesExtracted"], 3);
    EXPECT_EQ(good["entriesDropped"], 0);
    EXPECT_EQ(good["content"]["state"], "complete");
    // No --work-dir was given, so the report names no work folder.
    EXPECT_TRUE(good["workFolder"].is_null());
    EXPECT_EQ(good["entries"].size(), 3u) << "every entry once";
    EXPECT_TRUE(fs::is_empty(m_tmp / ("tavrel-deckmend-" + std::to_string(getuid()))))
        << "the private work area is cleared on exit";
}

TEST_F(CliTest, SavesIntoTheOutFolder)
{
    const fs::path out = m_dir / "fixed";
    fs::create_directory(out);
    const CliRun r = RunCli({"--out", out.string(), "--media", "--json", m_file.string()}, m_tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    // ListTree lists paths relative to the folder. Asking for --media adds a folder named after
    // the input that holds the picture.
    EXPECT_EQ(ListTree(out), (std::vector<std::string>{"NOVRAK_talk.odp", "talk.odp_MediaContent/a.png"}));
    const Json report = Json::parse(r.out);
    EXPECT_EQ(report["files"][0]["container"], (out / "NOVRAK_talk.odp").string()) << r.out;
    EXPECT_EQ(report["files"][0]["saved"], true);
    const std::string zip = ReadFileBytes(out / "NOVRAK_talk.odp");
    // The last 22 bytes must start with the end-record signature, which shows the saved container
    // is a complete archive with no archive comment.
    EXPECT_EQ(GetU32(zip, zip.size() - 22), 0x06054B50u);

    WriteFileBytes(m_dir / "plain", "x");
    const CliRun refused = RunCli({"--out", (m_dir / "plain").string(), m_file.string()}, m_tmp);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("not a folder"), std::string::npos) << refused.err;
    // The refusal happens before the first file is looked at, so nothing is printed.
    EXPECT_TRUE(refused.out.empty()) << "nothing is repaired";
}

TEST_F(CliTest, InterruptStopsTheRunAndStillReports)
{
    // A huge sparse file first: its scan is stopped by Ctrl+C; the next file gets
    // the stop lines.
    const fs::path huge = m_dir / "huge.odp";
    WriteFileBytes(huge, "PK");
    // A two-byte "PK" followed by a hole up to 200 GiB. The file is sparse and uses almost no
    // disk, but scanning it takes far longer than the 300 ms before the interrupt.
    fs::resize_file(huge, std::uintmax_t{200} << 30);
    const CliRun r = RunCli({"--json", huge.string(), m_file.string()}, m_tmp, std::chrono::milliseconds(300));
    // 130 is 128 plus SIGINT.
    EXPECT_EQ(r.status, 130) << r.err;
    const Json report = Json::parse(r.out);
    EXPECT_EQ(report["interrupted"], true) << r.out;
    // The second file was never worked on, yet it still has its own entry in the report.
    EXPECT_EQ(report["files"][1]["path"], m_file.string());
    EXPECT_EQ(report["files"][1]["repaired"], false);
    EXPECT_EQ(report["files"][1]["detail"], "stopped");
}

TEST_F(CliTest, AWorkDirInUseByAnotherRunIsRefused)
{
    // The first run scans a huge sparse file; the second one with the same
    // --work-dir comes while it works, after its start has cleared that folder.
    const fs::path huge = m_dir / "huge.odp";
    WriteFileBytes(huge, "PK");
    fs::resize_file(huge, std::uintmax_t{200} << 30);
    const fs::path work = m_dir / "work";
    std::optional<CliRun> second;
    // The first run gets no interrupt of its own; the watch sends it one after starting the second
    // run.
    const CliRun first = RunCli({"--log", "--work-dir", work.string(), huge.string()}, m_tmp, CliSetup{},
                                [&](pid_t pid, const CliRun& sofar) {
                                    // The log's opening line means the first run has begun its
                                    // file and so holds the work folder. The second run starts
                                    // only after that.
                                    if (second || sofar.out.find("file is open") == std::string::npos)
                                        return;
                                    // This nested run blocks the outer poll loop until it ends,
                                    // while the first run keeps working and its output waits in
                                    // the pipe.
                                    second = RunCli({"--work-dir", work.string(), m_file.string()}, m_tmp);
                                    kill(pid, SIGINT);
                                });
    ASSERT_TRUE(second) << first.err;
    EXPECT_EQ(second->status, 2);
    EXPECT_NE(second->err.find(work.string() + " is in use by another run"), std::string::npos) << second->err;
    EXPECT_EQ(second->out.find("talk.odp"), std::string::npos) << "the second run repairs nothing";
    EXPECT_EQ(first.status, 130) << first.err;
    // The refused run left no tree of its own in the shared folder.
    EXPECT_FALSE(fs::exists(work / "talk.odp0"));

    // Once the first run is over, the folder is free again (and must be empty).
    fs::remove_all(work);
    EXPECT_EQ(RunCli({"--work-dir", work.string(), m_file.string()}, m_tmp).status, 0);
}

TEST_F(CliTest, AKilledRunsLeftoversGoWithTheNextRunButARunningOnesStay)
{
    const fs::path large = m_dir / "large.odp";
    WriteFileBytes(large, LargePresentation());
    const fs::path out = m_dir / "out";
    fs::create_directory(out);
    // SIGKILL cannot be handled, so the run dies mid-save without clearing its work root.
    const CliRun killed =
        RunCli({"--out", out.string(), large.string()}, m_tmp, CliSetup{}, SignalsMidSave(out, {SIGKILL}));
    ASSERT_EQ(killed.status, 128 + SIGKILL) << "killed while saving";
    // Exactly one leftover, the killed run's own root.
    const std::vector<std::string> left = Names(m_private);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("ImpTmp-cli-")) << left[0];

    // A run that is working keeps its tree while another one clears up.
    const fs::path huge = m_dir / "huge.odp";
    WriteFileBytes(huge, "PK");
    fs::resize_file(huge, std::uintmax_t{200} << 30);
    std::optional<CliRun> cleaner;
    std::vector<std::string> during;
    // Both runs get the zero stale age. The running run's tree must survive even though age would
    // not protect it, so something other than age has to tell a live run apart.
    const CliSetup noWait = NoStaleWait();
    const CliRun running = RunCli({"--log", huge.string()}, m_tmp, noWait, [&](pid_t pid, const CliRun& sofar) {
        if (cleaner || sofar.out.find("file is open") == std::string::npos)
            return;
        cleaner = RunCli({m_file.string()}, m_tmp, noWait);
        // The listing is taken after the cleaner finished but while the running run is paused in
        // this watch, so its tree must still be there.
        during = Names(m_private);
        kill(pid, SIGINT);
    });
    ASSERT_TRUE(cleaner);
    EXPECT_EQ(cleaner->status, 0) << cleaner->err;
    ASSERT_EQ(during.size(), 1u) << "the killed run's tree is gone, the working run's stays";
    // The one tree left belongs to the running run, not to the killed one.
    EXPECT_NE(during[0], left[0]);
    EXPECT_TRUE(during[0].starts_with("ImpTmp-cli-")) << during[0];
    EXPECT_EQ(running.status, 130);
    // After its SIGINT the running run clears its own root, leaving the private folder empty.
    EXPECT_TRUE(fs::is_empty(m_private));
}

TEST_F(CliTest, AHugeLeftoverNeverDelaysARunAndGoesOverAFewRuns)
{
    // A killed run's work root holding 100,000 files.
    const fs::path leftover = m_private / "ImpTmp-cli-killed";
    const fs::path pictures = leftover / "talk.odp0" / "Pictures";
    fs::create_directories(pictures);
    for (int i = 0; i < 100'000; ++i)
        close(open((pictures / ("p" + std::to_string(i) + ".png")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    auto filesLeft = [&pictures] {
        std::error_code ec;
        // With the error_code form, a folder that is already gone counts as 0 files instead of
        // throwing.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(pictures, ec), fs::directory_iterator()));
    };

    // Given no time after its job, a run leaves the leftover to later ones.
    CliSetup noTimeAfter = NoStaleWait();
    // Leftovers may be removed at once, but the run gets no time for them after its job.
    noTimeAfter.env.push_back("DECKMEND_TEST_SWEEP_AFTER_MS=0");
    const CliRun first = RunCli({"-v", m_file.string()}, m_tmp, noTimeAfter);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.out.starts_with(m_file.string() + " (presentation): repaired\n")) << first.out;
    // More than half of the files are still there, so the run cannot have waited to clear them.
    EXPECT_GT(filesLeft(), 50'000u) << "the run did not wait for the leftover";
    EXPECT_NE(first.err.find("cleared what killed runs left in " + m_private.string() + ": 0 leftovers whole, "),
              std::string::npos)
        << first.err;
    // "0 leftovers whole" together with this line says the leftover was only partly cleared and is
    // carried forward.
    EXPECT_NE(first.err.find("; 1 leftover goes in later runs"), std::string::npos) << first.err;

    // Each run takes a bounded share after its job, until nothing is left.
    CliRun last;
    int runs = 0;
    // At most 40 runs; the loop stops as soon as the leftover's root is gone.
    for (; fs::exists(leftover) && runs < 40; ++runs) {
        last = RunCli({"-v", m_file.string()}, m_tmp, NoStaleWait());
        ASSERT_EQ(last.status, 0) << last.err;
    }
    EXPECT_FALSE(fs::exists(leftover)) << filesLeft() << " files left after " << runs << " runs";
    // The run that finishes the leftover reports it as cleared whole and promises nothing for
    // later runs.
    EXPECT_NE(last.err.find(": 1 leftover whole, "), std::string::npos) << last.err;
    EXPECT_EQ(last.err.find("later runs"), std::string::npos) << last.err;

    // Nothing left: nothing is said, even with -v.
    const CliRun clean = RunCli({"-v", m_file.string()}, m_tmp, NoStaleWait());
    EXPECT_EQ(clean.err.find("cleared"), std::string::npos) << clean.err;
}

TEST_F(CliTest, StopSignalsStopTheSaveAndLeaveNoTemporary)
{
    const fs::path large = m_dir / "large.odp";
    WriteFileBytes(large, LargePresentation());
    for (const auto& [signal, status] :
         std::vector<std::pair<int, int>>{{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}}) {
        // A fresh out folder per signal, since each one must end empty.
        const fs::path out = m_dir / ("out" + std::to_string(signal));
        fs::create_directory(out);
        // The large file comes first, so the signal lands during its save and the small file after
        // it is never saved.
        const CliRun r = RunCli({"--json", "--out", out.string(), large.string(), m_file.string()}, m_tmp, CliSetup{},
                                SignalsMidSave(out, {signal}));
        EXPECT_EQ(r.status, status) << signal << r.err;
        const Json report = Json::parse(r.out);
        EXPECT_EQ(report["interrupted"], true) << "the report is printed";
        EXPECT_EQ(report["signal"], signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "SIGINT");
        // The first file was repaired; only its save was stopped.
        EXPECT_EQ(report["files"][0]["outcome"], "repaired but not saved") << r.out;
        EXPECT_EQ(report["files"][0]["detail"], "stopped");
        EXPECT_EQ(Names(out), std::vector<std::string>{})
            << "the container being written is given up, and the next file is not saved";
        // A handled stop still clears the private work area before exiting.
        EXPECT_TRUE(fs::is_empty(m_private)) << signal;
    }
}

TEST_F(CliTest, ASecondInterruptEndsTheRunAtOnce)
{
    // A second interrupt does not wait for the first one's winding down. The
    // tree left behind goes with the next run.
    const fs::path large = m_dir / "large.odp";
    WriteFileBytes(large, LargePresentation());
    const fs::path out = m_dir / "out";
    fs::create_directory(out);
    const CliRun r =
        RunCli({"--out", out.string(), large.string()}, m_tmp, CliSetup{}, SignalsMidSave(out, {SIGINT, SIGINT}));
    EXPECT_EQ(r.status, 130) << r.err;
    // The run ended before the container could be finished.
    EXPECT_FALSE(fs::exists(out / "NOVRAK_large.odp"));

    // With no stale wait, this next run removes the tree the second interrupt left behind.
    EXPECT_EQ(RunCli({m_file.string()}, m_tmp, NoStaleWait()).status, 0);
    EXPECT_TRUE(fs::is_empty(m_private));
}

TEST_F(CliTest, AnInterruptStopsALongEntryPromptly)
{
    const fs::path huge = m_dir / "huge.odp";
    WriteFileBytes(huge, HugeInflatingPresentation());
    // The whole file is under 32 MiB even though its big entry inflates to 1 GiB.
    ASSERT_LT(fs::file_size(huge), std::uintmax_t{32} << 20);
    std::optional<Clock::time_point> sentAt;
    const CliRun r =
        RunCli({"--log", huge.string(), m_file.string()}, m_tmp, CliSetup{}, [&](pid_t pid, const CliRun& sofar) {
            // --log's opening line marks the start of the huge file, which is the first argument.
            if (sentAt || sofar.out.find("file is open") == std::string::npos)
                return;
            // Sleeping here also pauses the poll loop, while the child goes on inflating.
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // well into the big entry
            kill(pid, SIGINT);
            sentAt = Clock::now();
        });
    ASSERT_TRUE(sentAt);
    // Measured after RunCli returned, which happens only once both pipes closed. The run must end
    // within 10 seconds of the signal and not finish the 1 GiB.
    EXPECT_LT(Clock::now() - *sentAt, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 130) << r.err;
    // The second file was never reached and carries --log's "not Repaired" line.
    EXPECT_NE(r.out.find(m_file.string() + " not Repaired....\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(m_private)) << "no partial entry stays";
}

// A presentation of 100,000 empty parts: its work folder takes a while to
// fill, and to clear again.
std::string ManyPartsPresentation()
{
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.Deflated("content.xml", kContent);
    // 100,000 empty stored parts under p/. With mimetype and content.xml that makes 100,002
    // entries, the count the tests expect.
    for (int i = 0; i < 100'000; ++i)
        z.Stored("p/" + std::to_string(i), "");
    return z.Bytes();
}

TEST_F(CliTest, AStopWhileTheWorkAreaIsClearedEndsItAndTheReportStandsWhole)
{
    const fs::path many = m_dir / "many.odp";
    WriteFileBytes(many, ManyPartsPresentation());
    // The report is out (and flushed) before the work area is cleared.
    bool sent = false;
    const CliRun r = RunCli({"--json", many.string()}, m_tmp, CliSetup{}, [&](pid_t pid, const CliRun& sofar) {
        // The JSON report ends with a closing brace and a newline. Its arrival means the report is
        // out and the run has moved on to clearing its work area, which for 100,000 parts takes a
        // while.
        if (!sent && sofar.out.ends_with("}\n")) {
            kill(pid, SIGTERM);
            sent = true;
        }
    });
    ASSERT_TRUE(sent);
    // 143 is 128 plus SIGTERM. The status reflects the signal even though the report had already
    // been printed.
    EXPECT_EQ(r.status, 143) << "the signal came while the work area was cleared";
    const Json report = Json::parse(r.out);
    // The report was written before the signal, so it does not count the run as interrupted.
    EXPECT_EQ(report["interrupted"], false) << "the job itself was done";
    EXPECT_EQ(report["files"][0]["entries"].size(), 100'002u);
    // No "cut" key means the entry list was printed in full.
    EXPECT_FALSE(report["files"][0].contains("cut"));

    // What the stop left of the work area goes with later runs.
    for (int run = 0; run < 20 && !fs::is_empty(m_private); ++run)
        EXPECT_EQ(RunCli({m_file.string()}, m_tmp, NoStaleWait()).status, 0);
    EXPECT_TRUE(fs::is_empty(m_private));
}

TEST_F(CliTest, AStopDuringTheRepairGivesAWholeReportOfTheFilesSoFar)
{
    const fs::path many = m_dir / "many.odp";
    WriteFileBytes(many, ManyPartsPresentation());
    // Stopped once its parts are being written into its work folder.
    bool sent = false;
    const CliRun r = RunCli({"--json", "--out", (m_dir / "out").string(), many.string(), m_file.string()}, m_tmp,
                            CliSetup{}, [&](pid_t pid, const CliRun&) {
                                std::error_code ec;
                                // Each root in the private folder is checked for many.odp0/p. Its
                                // existence means the run has begun writing parts into the work
                                // folder. The error_code forms keep folders that vanish from
                                // throwing.
                                for (const auto& root : fs::directory_iterator(m_private, ec)) {
                                    if (!sent && fs::exists(root.path() / "many.odp0" / "p", ec)) {
                                        kill(pid, SIGTERM);
                                        sent = true;
                                    }
                                }
                            });
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.status, 143) << r.err;
    const Json report = Json::parse(r.out);
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_EQ(report["signal"], "SIGTERM");
    // Both files appear, the second one without having been worked on.
    ASSERT_EQ(report["files"].size(), 2u);
    const Json& stopped = report["files"][0];
    EXPECT_EQ(stopped["losses"]["stopped"], true) << "stopped within its parts";
    // "cut" marks a shortened entry list; only a full list has to match the number of entries
    // found.
    if (!stopped.contains("cut"))
        EXPECT_EQ(stopped["entries"].size(), stopped["entriesFound"]);
    // The second file was stopped before its repair began.
    EXPECT_EQ(report["files"][1]["detail"], "stopped");
    EXPECT_FALSE(fs::exists(m_dir / "out" / "NOVRAK_many.odp")) << "nothing is saved after a stop";
}

TEST_F(CliTest, AClosedOutputStopsThePrintingNotTheSave)
{
    CliSetup setup;
    setup.stdoutReaderGone = true;
    for (const bool json : {false, true}) {
        const fs::path out = m_dir / (json ? "json" : "log");
        fs::create_directory(out);
        std::vector<std::string> args = {"--out", out.string(), m_file.string()};
        if (json)
            args.insert(args.begin(), "--json");
        // Failing to print does not fail the run: the save still succeeds and the status stays 0.
        const CliRun r = RunCli(args, m_tmp, setup);
        EXPECT_EQ(r.status, 0) << json << r.err;
        const std::string zip = ReadFileBytes(out / "NOVRAK_talk.odp");
        // At least one end record's length before reading the signature 22 bytes from the end.
        ASSERT_GE(zip.size(), 22u) << json;
        EXPECT_EQ(GetU32(zip, zip.size() - 22), 0x06054B50u);
    }
    // A file that cannot be repaired still makes the status say so.
    const CliRun missing = RunCli({(m_dir / "missing.odp").string(), m_file.string()}, m_tmp, setup);
    // Status 1 comes from the missing file, even with nothing printed.
    EXPECT_EQ(missing.status, 1) << missing.err;
}

TEST_F(CliTest, ARefusedPrivateFolderFailsTheRunInsteadOfTheCurrentFolder)
{
    const fs::path cwd = m_dir / "cwd";
    const fs::path elsewhere = m_dir / "elsewhere";
    fs::create_directories(cwd);
    fs::create_directories(elsewhere);
    // Each case names what stands in the private folder's place and builds it.
    struct Case
    {
        const char* what;
        std::function<void()> make;
    };
    std::vector<Case> cases = {
        {"a link", [&] { fs::create_directory_symlink(elsewhere, m_private); }},
        {"a plain file", [&] { WriteFileBytes(m_private, "x"); }},
    };
    if (geteuid() == 0) // only the superuser can give a folder away
        cases.push_back({"someone else's folder", [&] {
                             fs::create_directory(m_private);
                             // Giving the folder to another user and group ID needs the superuser,
                             // which the check above ensures.
                             ASSERT_EQ(chown(m_private.c_str(), 65534, 65534), 0);
                         }});
    for (const Case& c : cases) {
        // remove_all deletes a symbolic link itself, never its target, so the elsewhere folder
        // stays in place between cases.
        fs::remove_all(m_private);
        c.make();
        for (const bool withWorkDir : {false, true}) {
            std::vector<std::string> args = {m_file.string()};
            if (withWorkDir)
                args.insert(args.begin(), {"--work-dir", (m_dir / "work").string()});
            CliSetup setup;
            // The run is started in cwd, so any fallback to the current folder would show up there
            // as files.
            setup.cwd = cwd;
            const CliRun r = RunCli(args, m_tmp, setup);
            EXPECT_EQ(r.status, 2) << c.what;
            EXPECT_NE(r.err.find("private temporary folder " + m_private.string() + ": "), std::string::npos)
                << c.what << ": " << r.err;
            EXPECT_TRUE(r.out.empty()) << c.what;
            EXPECT_TRUE(fs::is_empty(cwd)) << c.what;
            EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
            // Clears the work folder in case a run created it before refusing.
            fs::remove_all(m_dir / "work");
        }
    }
}

} // namespace

namespace {

// A presentation that lost its content.xml: what is left is a presentation's,
// but its slides are gone.
std::string ContentLostContainer()
{
    // A presentation's mimetype, a styles part and one picture; content.xml is missing altogether.
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.Deflated("styles.xml",
               "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>");
    z.Deflated("Pictures/a.png", IncompressibleBytes(2000, 5));
    return z.Bytes();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at each newline. A final newline adds no empty last line, "" gives no lines and
    // "a\n\nb" gives "a", "", "b".
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Text after the last newline still counts as a line.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

class CliOutcomeTest : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        WriteFileBytes(m_lost, ContentLostContainer());
        // Plain text under an .odp name, with no ZIP structure at all.
        WriteFileBytes(m_text, "Dear all,\nthe slides follow on Monday.\n");
    }
    fs::path m_lost = m_dir / "lost.odp";
    fs::path m_text = m_dir / "notes.odp";
    // Never created, so opening it fails.
    fs::path m_missing = m_dir / "missing.odp";
};

TEST_F(CliOutcomeTest, EachFileGetsItsOutcomeTheRunASummaryAndAStatus)
{
    const std::string good = m_file.string(), lost = m_lost.string(), text = m_text.string(),
                      missing = m_missing.string();
    const std::string goodLine = good + " (presentation): repaired";
    // Its slides are lost; its one picture survives on a page of its own.
    const std::string lostLine =
        lost +
        " (presentation): repaired with losses: slides replaced by an empty slide and 1 page of a surviving picture";
    const std::string textLine = text + ": nothing could be salvaged: no part of a presentation found";
    const std::string missingLine = missing + ": not repaired: could not be opened: No such file or directory";
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> lines;
        int status;
    };
    // Status 0 when all files are repaired, 3 when the worst is a repair with losses and 1 when
    // any file is not repaired; for example good plus lost gives 3 and adding text gives 1. The
    // summary line appears only for more than one file, and -q prints only the lines that are not
    // plain repairs, with no summary.
    const std::vector<Case> cases = {
        {{good}, {goodLine}, 0},
        {{lost}, {lostLine}, 3},
        {{good, lost}, {goodLine, lostLine, "2 files: 1 repaired, 1 with losses"}, 3},
        {{text}, {textLine}, 1},
        {{missing}, {missingLine}, 1},
        {{good, lost, text, missing},
         {goodLine, lostLine, textLine, missingLine, "4 files: 1 repaired, 1 with losses, 2 not repaired"},
         1},
        {{"-q", good, lost, text}, {lostLine, textLine}, 1},
        {{"-q", good}, {}, 0},
    };
    for (const Case& c : cases) {
        const CliRun r = RunCli(c.args, m_tmp);
        EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
        // The whole standard output is compared line by line, so no extra line may appear.
        EXPECT_EQ(Lines(r.out), c.lines) << c.args.back();
        EXPECT_EQ(r.err.find("file is open"), std::string::npos) << "the log stays out of the default output";
    }
    // The text file is not repaired in the report either, and --log still gives the log.
    const CliRun json = RunCli({"--json", text}, m_tmp);
    EXPECT_EQ(Json::parse(json.out)["files"][0]["outcome"], "nothing could be salvaged") << json.out;
    const CliRun log = RunCli({"--log", lost}, m_tmp);
    EXPECT_EQ(log.status, 3);
    EXPECT_NE(log.out.find(lost + " file is open....\n"), std::string::npos) << log.out;
}

TEST_F(CliOutcomeTest, SavingNamesTheFileWrittenAndMakesTheFolder)
{
    const fs::path out = m_dir / "new/fixed";
    const CliRun r = RunCli({"--out", out.string(), m_file.string(), m_lost.string(), m_text.string()}, m_tmp);
    // Status 1 comes from the text file, while both others are saved.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  m_file.string() + " (presentation): repaired; saved as " + (out / "NOVRAK_talk.odp").string(),
                  m_lost.string() +
                      " (presentation): repaired with losses: slides replaced by an empty slide and 1 page of a "
                      "surviving picture; "
                      "saved as " +
                      (out / "NOVRAK_lost.odp").string(),
                  m_text.string() + ": nothing could be salvaged: no part of a presentation found",
                  "3 files: 1 repaired, 1 with losses, 1 not repaired or not saved"}));
    // Only the two repaired files get containers, and the folder two levels down was created.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"NOVRAK_lost.odp", "NOVRAK_talk.odp"}));
}

TEST_F(CliOutcomeTest, OptionFormsMeanTheSame)
{
    const fs::path out = m_dir / "o";
    const std::string o = out.string();
    // Separate values, long names, "=" values, a value attached to -o, clustered short flags and
    // abbreviated long names must all behave the same.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-o", o, "-m", "-q"},
                                               {"--out", o, "--media", "--quiet"},
                                               {"--out=" + o, "-mq"},
                                               {"-o" + o, "-qm"},
                                               {"--ou=" + o, "--med", "--qui"}}) {
        // Each form starts without the out folder, which the run has to create.
        fs::remove_all(out);
        std::vector<std::string> run = args;
        run.push_back(m_file.string());
        const CliRun r = RunCli(run, m_tmp);
        EXPECT_EQ(r.status, 0) << args[0] << r.err;
        // With -q and every file repaired, nothing is printed at all.
        EXPECT_TRUE(r.out.empty()) << args[0] << ": " << r.out;
        EXPECT_EQ(ListTree(out), (std::vector<std::string>{"NOVRAK_talk.odp", "talk.odp_MediaContent/a.png"}))
            << args[0];
    }
    // "--" ends the options: a file may start with a dash.
    const fs::path dashed = m_dir / "-v.odp";
    WriteFileBytes(dashed, DamagedContainer());
    const CliRun r = RunCli({"--", dashed.string()}, m_tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{dashed.string() + " (presentation): repaired"});

    // An unknown flag, a value on a flag that takes none, -o with no value, an empty --out value,
    // -q with -v, --log with --json, -n without -o and standard input named twice are all usage
    // errors.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{"-x", "a.odp"},
                                                                                       {"--quiet=yes", "a.odp"},
                                                                                       {"-o"},
                                                                                       {"--out="},
                                                                                       {"-q", "-v", "a.odp"},
                                                                                       {"--log", "--json", "a.odp"},
                                                                                       {"-n", "a.odp"},
                                                                                       {"-", "-"}}) {
        const CliRun bad = RunCli(wrong, m_tmp);
        EXPECT_EQ(bad.status, 2) << wrong[0];
        EXPECT_NE(bad.err.find("usage: deckmend-cli"), std::string::npos) << wrong[0];
        EXPECT_TRUE(bad.out.empty()) << wrong[0];
    }
    for (const char* help : {"-h", "--help"}) {
        const CliRun h = RunCli({help}, m_tmp);
        EXPECT_EQ(h.status, 0);
        EXPECT_NE(h.out.find("Exit status:"), std::string::npos);
        // Help text must fit within 80 columns.
        for (const std::string& line : Lines(h.out))
            EXPECT_LT(line.size(), 80u) << line;
    }
    const CliRun version = RunCli({"--version"}, m_tmp);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("deckmend-cli ", 0), 0u) << version.out;
}

TEST_F(CliOutcomeTest, RecursiveTakesTheOdpFilesBelowInOrderWithoutFollowingLinks)
{
    const fs::path top = m_dir / "decks";
    // Folders are created in an order that differs from the sorted one, so the output order must
    // come from sorting, not from creation.
    fs::create_directories(top / "b");
    fs::create_directories(top / "a/deep");
    fs::create_directories(m_dir / "outside");
    // Extension case varies. The file in outside is reachable only through the folder link made
    // below.
    for (const fs::path& file :
         {top / "b/one.odp", top / "a/deep/Two.ODP", top / "a/three.Odp", top / "z.odp", m_dir / "outside/hidden.odp"})
        WriteFileBytes(file, DamagedContainer());
    WriteFileBytes(top / "a/notes.odp.txt", "x");
    // Neither the file link nor the folder link may be followed, so link.odp and hidden.odp stay
    // out of the walk.
    fs::create_symlink(m_file, top / "a/link.odp");
    fs::create_directory_symlink(m_dir / "outside", top / "a/outside");
    const CliRun r = RunCli({"-r", top.string()}, m_tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string t = top.string();
    // Sorted by path: a/deep comes before a/three, and z.odp comes last. notes.odp.txt is skipped.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{t + "/a/deep/Two.ODP (presentation): repaired",
                                                      t + "/a/three.Odp (presentation): repaired",
                                                      t + "/b/one.odp (presentation): repaired",
                                                      t + "/z.odp (presentation): repaired", "4 files: 4 repaired"}));

    // A folder holding no presentation is a problem, not a success.
    fs::create_directory(m_dir / "empty");
    const CliRun none = RunCli({"-r", (m_dir / "empty").string()}, m_tmp);
    // A folder with no presentation at all is status 1 with a message.
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no OpenDocument file below it"), std::string::npos) << none.err;
    // Without -r a folder is a file that cannot be opened.
    const CliRun plain = RunCli({top.string()}, m_tmp);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(Lines(plain.out), std::vector<std::string>{t + ": not repaired: could not be opened: it is not a "
                                                             "regular file but a folder, a device or a pipe; "
                                                             "choose the file itself"});
}

// Every type of the family: -r walks all their extensions in any case (and
// nothing else), each file's line and JSON object give its type (its own
// mimetype's), and its container keeps its extension.
TEST_F(CliOutcomeTest, EveryTypeOfTheFamilyIsWalkedToldAndKeepsItsExtension)
{
    struct Kind
    {
        const char* name;
        // The words are what the text line prints, and json is the report's type; for graphics
        // they differ from the subtype.
        const char* subtype; // of the media type
        const char* words;
        const char* json;
    };
    // Listed in sorted byte order, which is also the order -r walks them and the order Names
    // returns the containers.
    const std::vector<Kind> kinds = {
        {"book.ots", "spreadsheet-template", "spreadsheet template", "spreadsheet-template"},
        {"deck.otp", "presentation-template", "presentation template", "presentation-template"},
        {"form.Ott", "text-template", "text document template", "text-template"},
        {"letter.odt", "text", "text document", "text"},
        {"plan.odg", "graphics", "drawing", "drawing"},
        {"shape.OTG", "graphics-template", "drawing template", "drawing-template"},
        {"sums.ODS", "spreadsheet", "spreadsheet", "spreadsheet"},
    };
    const fs::path top = m_dir / "documents";
    fs::create_directories(top);
    for (const Kind& k : kinds) {
        ZipBytes z;
        z.Stored("mimetype", std::string("application/vnd.oasis.opendocument.") + k.subtype);
        z.Deflated("content.xml", kContent);
        WriteFileBytes(top / k.name, z.Bytes());
    }
    // Two files that look close to family names but are not, which -r must skip.
    WriteFileBytes(top / "letter.odt.bak", "x");
    WriteFileBytes(top / "notes.txt", "x");

    const fs::path out = m_dir / "out";
    const CliRun r = RunCli({"-r", "-o", out.string(), top.string()}, m_tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::vector<std::string> containers;
    for (const Kind& k : kinds) {
        // Each container keeps its input's name, with the extension in its case.
        lines.push_back((top / k.name).string() + " (" + k.words + "): repaired; saved as " +
                        (out / (std::string("NOVRAK_") + k.name)).string());
        containers.push_back(std::string("NOVRAK_") + k.name);
    }
    lines.push_back("7 files: 7 repaired");
    EXPECT_EQ(Lines(r.out), lines);
    EXPECT_EQ(Names(out), containers);

    const CliRun json = RunCli({"-r", "--json", top.string()}, m_tmp);
    const Json report = Json::parse(json.out);
    ASSERT_EQ(report["files"].size(), kinds.size()) << json.out;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(report["files"][i]["type"], kinds[i].json) << kinds[i].name;

    // A lost body is told as the type's own built-in one, never a slide of a spreadsheet.
    const struct
    {
        const char* name;
        const char* subtype;
        const char* body;
    } lost[] = {{"sums.ods", "spreadsheet", "one-sheet"},
                {"letter.odt", "text", "one-paragraph"},
                {"plan.odg", "graphics", "one-page"},
                {"deck.odp", "presentation", "one-slide"}};
    for (const auto& l : lost) {
        // Only mimetype and styles.xml, so every type's content.xml is lost.
        ZipBytes z;
        z.Stored("mimetype", std::string("application/vnd.oasis.opendocument.") + l.subtype);
        z.Deflated("styles.xml", "<office:document-styles/>");
        WriteFileBytes(m_dir / l.name, z.Bytes());
        const CliRun verbose = RunCli({"-v", (m_dir / l.name).string()}, m_tmp);
        // -v gives the detail line naming the built-in body of the file's own type.
        EXPECT_NE(verbose.out.find(std::string("\n  content.xml: the built-in ") + l.body + " template\n"),
                  std::string::npos)
            << verbose.out;
    }
}

TEST_F(CliOutcomeTest, StandardInputIsRepairedFromAPrivateCopy)
{
    CliSetup setup;
    setup.stdinFile = m_lost;
    const fs::path out = m_dir / "out";
    // "-" names standard input, which the program reads into a private copy before repairing it.
    const CliRun r = RunCli({"-o", out.string(), "-"}, m_tmp, setup);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(Lines(r.out),
              std::vector<std::string>{"standard input (presentation): repaired with losses: slides replaced by an "
                                       "empty slide and 1 page of a surviving picture; saved as " +
                                       (out / "NOVRAK_stdin.odp").string()});
    // The private copy made from standard input was removed at the end.
    EXPECT_TRUE(fs::is_empty(m_private)) << "the private copy is gone";

    setup.stdinFile = m_text;
    const CliRun text = RunCli({"-"}, m_tmp, setup);
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("standard input: nothing could be salvaged"), std::string::npos) << text.out;
}

TEST_F(CliOutcomeTest, NoClobberKeepsAnExistingContainer)
{
    const fs::path out = m_dir / "out";
    fs::create_directory(out);
    WriteFileBytes(out / "NOVRAK_talk.odp", "earlier");
    // -n keeps the existing talk container. The lost file has no container yet, so it is saved,
    // and its losses give status 3.
    const CliRun kept = RunCli({"-n", "-o", out.string(), m_file.string(), m_lost.string()}, m_tmp);
    EXPECT_EQ(kept.status, 3) << kept.err;
    EXPECT_EQ(ReadFileBytes(out / "NOVRAK_talk.odp"), "earlier");
    EXPECT_TRUE(fs::exists(out / "NOVRAK_lost.odp"));
    EXPECT_NE(kept.out.find(m_file.string() + " (presentation): repaired; kept the existing " +
                            (out / "NOVRAK_talk.odp").string()),
              std::string::npos)
        << kept.out;

    const CliRun log = RunCli({"--log", "-n", "-o", out.string(), m_file.string()}, m_tmp);
    // Keeping an existing container is not counted as a failed repair.
    EXPECT_EQ(log.out.find("not Repaired"), std::string::npos) << log.out;
    EXPECT_NE(
        log.out.find(" is not saved, as a file of its name exists and is kept: " + (out / "NOVRAK_talk.odp").string()),
        std::string::npos)
        << log.out;

    // Without -n the existing file is replaced by the new container.
    const CliRun replaced = RunCli({"-o", out.string(), m_file.string()}, m_tmp);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(ReadFileBytes(out / "NOVRAK_talk.odp"), "earlier");
}

TEST_F(CliOutcomeTest, OddNamesArePrintedSafelyAndKeptOnDisk)
{
    const std::string newline = "two\nlines.odp";
    // Byte E9 on its own, which is not valid UTF-8.
    const std::string latin1 = "caf\xe9 deck.odp"; // not UTF-8
    const std::string escape = "bell\x1b[31m.odp";
    for (const std::string& name : {newline, latin1, escape})
        WriteFileBytes(m_dir / name, DamagedContainer());
    const fs::path out = m_dir / "out";
    const CliRun r = RunCli(
        {"-o", out.string(), (m_dir / newline).string(), (m_dir / latin1).string(), (m_dir / escape).string()}, m_tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string d = m_dir.Path().string();
    const std::string o = out.string();
    // Printed names show the newline as \n and other unprintable bytes as \x with two hex digits,
    // so every file stays on one line and no escape sequence reaches the terminal.
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  d + "/two\\nlines.odp (presentation): repaired; saved as " + o + "/NOVRAK_two\\nlines.odp",
                  d + "/caf\\xe9 deck.odp (presentation): repaired; saved as " + o + "/NOVRAK_caf\\xe9 deck.odp",
                  d + "/bell\\x1b[31m.odp (presentation): repaired; saved as " + o + "/NOVRAK_bell\\x1b[31m.odp",
                  "3 files: 3 repaired"}));
    // On disk the containers keep the names' raw bytes. They are sorted by byte value: b, c, t.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"NOVRAK_bell\x1b[31m.odp", "NOVRAK_caf\xe9 deck.odp",
                                                    "NOVRAK_two\nlines.odp"}));
    EXPECT_TRUE(fs::is_empty(m_private));
}

} // namespace

// A limit of this machine is no damage of the input: under a low descriptor
// limit an intact presentation is "not repaired" with the reason, and the good
// container an earlier run saved stays as it was.
TEST_F(CliTest, ADescriptorLimitIsNoDamageAndKeepsTheEarlierContainer)
{
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.Deflated("content.xml", kContent);
    // Eight pictures in separate nested folders give the repair many files and folders to open.
    for (int i = 0; i < 8; ++i)
        z.Deflated("Pictures/a/b/c" + std::to_string(i) + "/p.png", std::string(3000, static_cast<char>('a' + i)));
    z.CentralDirectory();
    const fs::path deep = m_dir / "deep.odp";
    WriteFileBytes(deep, z.Bytes());
    const fs::path out = m_dir / "out";
    const CliRun good = RunCli({"-o", out.string(), deep.string()}, m_tmp);
    ASSERT_EQ(good.status, 0) << good.out << good.err;
    const std::string saved = ReadFileBytes(out / "NOVRAK_deep.odp");

    CliSetup limited;
    // A soft limit of 8 descriptors, three of which are already standard input, output and error.
    limited.openFiles = 8;
    const CliRun r = RunCli({"-o", out.string(), deep.string()}, m_tmp, limited);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(deep.string() + ": not repaired: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Too many open files; raise the open-files limit (ulimit -n)"), std::string::npos) << r.out;
    // A resource limit must not be reported as lost parts.
    EXPECT_EQ(r.out.find("lost"), std::string::npos) << "nothing is taken for damage: " << r.out;
    // The failed repair does not overwrite the container saved by the run above.
    EXPECT_EQ(ReadFileBytes(out / "NOVRAK_deep.odp"), saved) << "the earlier container stays";

    const CliRun json = RunCli({"--json", deep.string()}, m_tmp, limited);
    const Json report = Json::parse(json.out);
    EXPECT_EQ(report["files"][0]["repaired"], false);
    EXPECT_EQ(report["files"][0]["failures"][0]["reason"],
              "Too many open files; raise the open-files limit (ulimit -n)")
        << json.out;
}

// A name that holds terminal escapes cannot go into a package: the report says
// so in every form, and the terminal never gets the raw escape.
TEST_F(CliTest, APictureNamedWithEscapesIsToldAsRemovedEverywhere)
{
    // An OSC title sequence ended by BEL and a colour sequence, both inside a picture's name.
    const std::string name = "Pictures/\x1b]0;owned\x07\x1b[31mred.png";
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.Deflated("content.xml", kContent);
    z.Deflated(name, std::string(500, 'r'));
    z.CentralDirectory();
    const fs::path file = m_dir / "escapes.odp";
    WriteFileBytes(file, z.Bytes());

    const CliRun plain = RunCli({"-v", file.string()}, m_tmp);
    // Status 3: the rest is repaired, and only that part is lost.
    EXPECT_EQ(plain.status, 3) << plain.out;
    EXPECT_NE(plain.out.find(file.string() + " (presentation): repaired with losses: 1 damaged part removed"),
              std::string::npos)
        << plain.out;
    // The text output shows every escape byte as \x with two hex digits.
    EXPECT_NE(plain.out.find("lost: Pictures/\\x1b]0;owned\\x07\\x1b[31mred.png"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << "no raw escape reaches the terminal";

    const Json report = Json::parse(RunCli({"--json", file.string()}, m_tmp).out);
    const Json& entries = report["files"][0]["entries"];
    // The JSON report keeps the raw name; JSON itself escapes the control bytes.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Json& e) { return e["name"] == name; });
    ASSERT_NE(it, entries.end()) << entries.dump();
    EXPECT_EQ((*it)["outcome"], "lost");
    EXPECT_EQ((*it)["reason"], "name no package may carry");
    EXPECT_EQ(report["files"][0]["losses"]["partsRemoved"][0]["name"], name);
}

// What the run cannot take is told as what is wrong and what to do, never as
// the system's bare text; a pipe given as the file is never waited on.
TEST_F(CliTest, InputsItCannotTakeSayWhatIsWrongAndWhatToDo)
{
    const fs::path locked = m_dir / "locked.odp";
    WriteFileBytes(locked, DamagedContainer());
    const int holder = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock on the test's own descriptor holds the file until that descriptor is
    // closed.
    ASSERT_EQ(flock(holder, LOCK_EX), 0) << "another program holds the file";
    const fs::path pipe = m_dir / "pipe.odp";
    // A named pipe that no one ever writes to; opening it to read would block, so the run must
    // reject it without waiting.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(m_dir / "folder.odp");
    const std::string notRegular = "it is not a regular file but a folder, a device or a pipe; choose the file itself";
    const struct
    {
        std::string input;
        std::string words;
    } cases[] = {
        {locked.string(), "it is locked by another program; close it there, then try again"},
        {pipe.string(), notRegular},
        {"/dev/zero", notRegular},
        {(m_dir / "folder.odp").string(), notRegular},
    };
    for (const auto& c : cases) {
        // Each bad input comes first and the good file second, so the run must carry on past the
        // failure.
        const CliRun r = RunCli({c.input, m_file.string()}, m_tmp);
        EXPECT_EQ(r.status, 1) << c.input;
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{c.input + ": not repaired: could not be opened: " + c.words,
                                                          m_file.string() + " (presentation): repaired",
                                                          "2 files: 1 repaired, 1 not repaired"}))
            << "the run goes on with the next file";
        const Json report = Json::parse(RunCli({"--json", c.input}, m_tmp).out);
        EXPECT_EQ(report["files"][0]["failures"][0]["reason"], c.words) << c.input;
        const CliRun quiet = RunCli({"--log", c.input}, m_tmp);
        // With --log the reason goes to standard error, prefixed with the input's name.
        EXPECT_NE(quiet.err.find(c.input + ": " + c.words), std::string::npos) << quiet.err;
    }
    close(holder);
    // Closing the descriptor releases the lock, and the same file then repairs.
    EXPECT_EQ(RunCli({locked.string()}, m_tmp).status, 0) << "free once the other program lets go";

    const fs::path empty = m_dir / "empty.odp";
    // An empty file opens, but there is nothing in it to salvage.
    WriteFileBytes(empty, "");
    const CliRun r = RunCli({empty.string()}, m_tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out),
              std::vector<std::string>{empty.string() + ": nothing could be salvaged: the file is empty"});
}

// Mistakes in the run's own folders end it before any repair, with what to do.
TEST_F(CliTest, FoldersItCannotUseSayWhatToDo)
{
    WriteFileBytes(m_dir / "plain", "x");
    fs::create_directory(m_dir / "empty");
    fs::create_directory_symlink(m_dir / "empty", m_dir / "link");
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--out", (m_dir / "plain").string()},
         "--out " + (m_dir / "plain").string() + " is not a folder; give the folder to save into"},
        {{"--work-dir", (m_dir / "link").string()}, "--work-dir must not be a symbolic link: "},
        {{"--work-dir", (m_dir / "link").string() + "/"}, "--work-dir must not be a symbolic link: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(m_file.string());
        const CliRun r = RunCli(args, m_tmp);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find("deckmend-cli: " + c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing is repaired";
    }
    // The link's target stays empty, so no case wrote through the link.
    EXPECT_TRUE(fs::is_empty(m_dir / "empty")) << "nothing is written through the link";
}

// A file named with 255 bytes is repaired and saved: the container takes a
// shorter name that keeps the start and the extension, and says so; two such
// names that share their start get two containers.
TEST_F(CliTest, A255ByteNameIsSavedUnderAShorterName)
{
    // 23 bytes of words plus 226 letters make 249, and with "-1.odp" the name is exactly 255
    // bytes. With the "NOVRAK_" prefix a container name would exceed that.
    const std::string start = "Annual general meeting " + std::string(226, 'a');
    const fs::path one = m_dir / (start + "-1.odp");
    const fs::path two = m_dir / (start + "-2.odp");
    ASSERT_EQ(one.filename().native().size(), 255u);
    WriteFileBytes(one, DamagedContainer());
    WriteFileBytes(two, DamagedContainer());
    const fs::path out = m_dir / "out";
    const CliRun r = RunCli({"-o", out.string(), "-m", one.string(), two.string()}, m_tmp);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // The first two lines are the files; the third is the summary.
    for (const std::string& line : {lines[0], lines[1]})
        EXPECT_TRUE(line.ends_with(".odp (a shorter name, as its own is too long for a file name)")) << line;

    // This second run has no -m, so the media folders come only from the first run.
    const Json report = Json::parse(RunCli({"--json", "-o", out.string(), one.string(), two.string()}, m_tmp).out);
    std::set<std::string> containers;
    for (const Json& file : report["files"]) {
        EXPECT_EQ(file["saved"], true);
        EXPECT_EQ(file["containerShortened"], true);
        const fs::path container = file["container"].get<std::string>();
        const std::string name = container.filename().native();
        EXPECT_LE(name.size(), 255u);
        // Both names keep the first 200 bytes of the shared start, so they must differ later on.
        EXPECT_TRUE(name.starts_with("NOVRAK_" + start.substr(0, 200))) << name;
        EXPECT_TRUE(name.ends_with(".odp")) << name;
        EXPECT_TRUE(fs::is_regular_file(container)) << name;
        containers.insert(name);
    }
    EXPECT_EQ(containers.size(), 2u) << "names that share their start never share a container";
    // The second run saved under the same shortened names as the first, so the folder still holds
    // just four entries.
    EXPECT_EQ(Names(out).size(), 4u) << "two containers and two media folders";
}

TEST_F(CliTest, AContainersLimitsAreToldTheSameWithAndWithoutOut)
{
    // A part whose path is longer than a container's entry names may be.
    const std::string longName = std::string(200, 'f') + "/" + std::string(100, 'n') + ".xml";
    const fs::path file = m_dir / "long.odp";
    {
        ZipBytes z;
        z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
        z.Deflated("content.xml", kContent);
        z.Stored(longName, "a part");
        WriteFileBytes(file, z.Bytes());
    }
    const std::string losses =
        file.string() + " (presentation): repaired with losses: 1 part left out of the container";
    const std::string detail = "  left out of the container: " + longName + ": its name is longer than 260 bytes";
    const fs::path out = m_dir / "out";
    // Saving or not, the part is reported as left out in the same words.
    for (const bool saving : {false, true}) {
        std::vector<std::string> args = {"-v", file.string()};
        if (saving)
            args.insert(args.begin(), {"-o", out.string()});
        const CliRun r = RunCli(args, m_tmp);
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], losses + (saving ? "; saved as " + (out / "NOVRAK_long.odp").string() : ""));
        EXPECT_NE(std::find(lines.begin(), lines.end(), detail), lines.end()) << r.out;

        // In both argument lists the second-to-last argument is -v, since the file comes last, so
        // this swaps -v for --json and keeps the rest.
        args[args.size() - 2] = "--json";
        const Json report = Json::parse(RunCli(args, m_tmp).out);
        EXPECT_EQ(report["files"][0]["verdict"], "repaired with losses");
        EXPECT_EQ(report["files"][0]["leftOut"],
                  Json::parse(R"([{"name": ")" + longName + R"(", "reason": "its name is longer than 260 bytes"}])"));
    }
}

namespace {

// Runs the program in a child whose address space is limited to limitBytes.
CliRun RunCliWithMemory(const std::vector<std::string>& args, const fs::path& tmp, rlim_t limitBytes)
{
    // fork and execve are used instead of posix_spawn so the address-space limit can be set in the
    // child alone before exec, leaving the test process unlimited.
    std::vector<std::string> store = {kCli};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string tmpdir = "TMPDIR=" + tmp.string();
    std::string path = "PATH=/usr/bin:/bin";
    char* envp[] = {tmpdir.data(), path.data(), nullptr};
    // Output goes to files instead of pipes, so no reading loop is needed while waiting. The files
    // sit in the run's own TMPDIR and are removed afterwards.
    const fs::path out = tmp / "limited-out.txt";
    const fs::path err = tmp / "limited-err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // Soft and hard limits are both set, so the program cannot raise its own limit.
        const rlimit limit{limitBytes, limitBytes};
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 marks a failure to prepare the child, and 127 marks a failed execve, so neither is
        // mistaken for an exit status the program uses.
        if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0 ||
            setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        execve(kCli, argv.data(), envp);
        _exit(127);
    }
    CliRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFileBytes(out);
    run.err = ReadFileBytes(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

} // namespace

// Memory that runs out ends that file, "not repaired: out of memory", never the
// run: 12,000 names of 2,000 bytes need more memory than the run may have, a
// small presentation beside them is repaired and saved all the same.
TEST_F(CliTest, MemoryThatRunsOutEndsTheFileNotTheRun)
{
#ifdef DECKMEND_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
#endif
    const fs::path hungry = m_dir / "long-names.odp";
    {
        ZipBytes z;
        for (int i = 0; i < 12000; ++i)
            z.Stored("Pictures/" + std::to_string(100000 + i) + std::string(1990, 'n') + ".png", "x");
        WriteFileBytes(hungry, z.Bytes());
    }
    constexpr rlim_t kLimit = rlim_t{24} << 20;
    const fs::path out = m_dir / "out";
    // The small file comes first and must be repaired before the hungry one exhausts memory.
    const CliRun r = RunCliWithMemory({m_file.string(), hungry.string()}, m_tmp, kLimit);
    // Status 1 because the second file was not repaired, yet the run ended normally.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{m_file.string() + " (presentation): repaired",
                                                      hungry.string() + ": not repaired: out of memory",
                                                      "2 files: 1 repaired, 1 not repaired"}))
        << r.err;

    const CliRun json =
        RunCliWithMemory({"--json", "-o", out.string(), m_file.string(), hungry.string()}, m_tmp, kLimit);
    EXPECT_EQ(json.status, 1) << json.err;
    const Json report = Json::parse(json.out);
    // The first file's container was saved before the second file ran out of memory.
    EXPECT_EQ(report["files"][0]["saved"], true) << json.out;
    EXPECT_TRUE(fs::is_regular_file(out / "NOVRAK_talk.odp"));
    EXPECT_EQ(report["files"][1]["outcome"], "not repaired");
    EXPECT_EQ(report["files"][1]["detail"], "out of memory");
    EXPECT_EQ(report["files"][1]["failures"][0]["kind"], "out of memory");
    EXPECT_FALSE(fs::exists(out / "NOVRAK_long-names.odp")) << "no container for a file that was not repaired";
}
