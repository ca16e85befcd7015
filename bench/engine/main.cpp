// Engine benchmark: generates a ~200 MB damaged container (half stored
// incompressible data, half deflated text, central directory wiped) and prints
// the scan, extraction, total repair (the salvage of the file into its work
// folder) and save throughput and the peak memory, each measured in a fresh
// child process so the figures are the engine's own.
// Then the same for a ~200 MB presentation of stored pictures: repair and save
// next to two plain copies of the input and Info-ZIP "zip -r -8" of the work
// folder, in the same run, as ratios.
//
//   deckmend-bench-engine [FOLDER]        generate, then measure (default: a temporary folder)
//   deckmend-bench-engine --save [FOLDER] the presentation of pictures alone
//   deckmend-bench-engine --memory FOLDER the peak memory of the repair of hostile inputs alone, and of
//                                         deckmend-cli --out --json over 100,000 entries (flat and nested)

#include "bench/common/DamagedContainer.h"
#include "bench/common/PictureContainer.h"
#include "engine/EntryExtraction.h"
#include "engine/Salvage.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvageScanner.h"
#include "engine/SaveContainer.h"
#include "engine/WorkArea.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using namespace deckmend_bench;
using Clock = std::chrono::steady_clock;

// The command line, built beside this program.
constexpr const char* kCommandLine = DECKMEND_CLI;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double MB(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / (1 << 20);
}

// Runs this program again in a mode (or, with program, that one, its output
// dropped) and returns the child's peak resident memory in KiB.
long RunChild(const std::vector<std::string>& args, const char* program = nullptr)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (program != nullptr) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execv(program, argv.data());
        }
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

void ReadThrough(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

// The file opened as the salvage opens it, and its length; false when it cannot be.
bool OpenInput(const fs::path& file, platform::FileHandle& input, std::uint64_t& length)
{
    if (const int rc = platform::OpenExclusiveForRead(file, input)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), platform::ErrorText(rc).c_str());
        return false;
    }
    return platform::FileLength(input.Fd(), length) == 0;
}

// Child: scan, then extract the stored and the deflated rows separately (each
// through ExtractEntries over a table of its own rows).
int MeasureParts(const fs::path& file, const fs::path& work, std::uint64_t storedBytes, std::uint64_t textBytes)
{
    platform::FileHandle input;
    std::uint64_t length = 0;
    if (!OpenInput(file, input, length))
        return 1;
    EntryTable table;
    auto t = Clock::now();
    const ScanSummary summary = ScanForEntries(input.Fd(), length, table, NeverStop{});
    const double scan = Seconds(t);
    if (summary.readError != 0)
        return 1;
    EntryTable storedRows;
    EntryTable inflatedRows;
    for (std::size_t i = 0; i < table.Count(); ++i) {
        const SalvagedEntry& record = table.Record(i);
        (record.method == 0 ? storedRows : inflatedRows).Append(std::make_unique<SalvagedEntry>(record));
    }
    fs::create_directories(work / "stored");
    fs::create_directories(work / "inflated");
    NoProgress progress;
    FileReport storedReport;
    t = Clock::now();
    ExtractEntries(storedRows, work / "stored", input.Fd(), NeverStop{}, progress, storedReport);
    const double stored = Seconds(t);
    FileReport inflatedReport;
    t = Clock::now();
    ExtractEntries(inflatedRows, work / "inflated", input.Fd(), NeverStop{}, progress, inflatedReport);
    const double inflated = Seconds(t);
    std::printf("scan:              %8.0f MB/s  (%.0f MB in %.3f s, %zu entries)\n", MB(fs::file_size(file)) / scan,
                MB(fs::file_size(file)), scan, table.Count());
    std::printf("stored copy:       %8.0f MB/s  (%.0f MB in %.3f s)\n", MB(storedBytes) / stored, MB(storedBytes),
                stored);
    std::printf("inflated output:   %8.0f MB/s  (%.0f MB in %.3f s)\n", MB(textBytes) / inflated, MB(textBytes),
                inflated);
    // A figure of a failed extraction would measure nothing.
    return storedReport.failures.empty() && inflatedReport.failures.empty() ? 0 : 1;
}

// Child: the signature search alone, over a file that holds no local header at all.
int MeasureSearch(const fs::path& folder)
{
    const fs::path file = folder / "no-headers.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::uint32_t seed = 777;
        for (int i = 0; i < 100; ++i)
            out << Incompressible(2 << 20, seed);
    }
    ReadThrough(file);
    platform::FileHandle input;
    std::uint64_t length = 0;
    if (!OpenInput(file, input, length))
        return 1;
    EntryTable table;
    const auto t = Clock::now();
    if (ScanForEntries(input.Fd(), length, table, NeverStop{}).readError != 0)
        return 1;
    const double scan = Seconds(t);
    std::printf("signature search:  %8.0f MB/s  (%.0f MB without headers in %.3f s, %zu false rows)\n",
                MB(fs::file_size(file)) / scan, MB(fs::file_size(file)), scan, table.Count());
    fs::remove(file);
    return 0;
}

// Seconds a shell command takes, or a negative value when it fails.
double TimeCommand(const std::string& command)
{
    const auto t = Clock::now();
    const int rc = std::system(command.c_str());
    return rc == 0 ? Seconds(t) : -1;
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Two plain copies of the input, into a work file and that into another: the
// floor of writing a work tree and then a container from it. With synced, the
// second copy is flushed to the disk before the time is taken, as the save
// flushes its container before it takes its name.
double TimeTwoCopies(const fs::path& file, const fs::path& folder, bool synced = false)
{
    const fs::path first = folder / "copy-1";
    const fs::path second = folder / "copy-2";
    const double seconds = TimeCommand("cat " + Quoted(file) + " > " + Quoted(first) + " && cat " + Quoted(first) +
                                       " > " + Quoted(second) + (synced ? " && sync " + Quoted(second) : ""));
    fs::remove(first);
    fs::remove(second);
    return seconds;
}

// Info-ZIP over the work folder the save packs, or a negative value without it.
double TimeInfoZip(const fs::path& work, const fs::path& container)
{
    fs::remove(container);
    const double seconds = TimeCommand("cd " + Quoted(work) + " && zip -r -8 -q " + Quoted(container) + " .");
    fs::remove(container);
    return seconds;
}

// The repair of one file, as the repair job does it: salvaged into its work
// folder below root. Returns the work folder; empty when it was not repaired.
fs::path Repair(const fs::path& file, const fs::path& root)
{
    fs::create_directories(root);
    const fs::path work = WorkFolderOfName(root, file.filename().string(), 0);
    NoProgress progress;
    const FileReport report = SalvageFile(file, work, NeverStop{}, progress);
    const FileVerdict verdict = VerdictOf(report);
    if (verdict == FileVerdict::Repaired || verdict == FileVerdict::RepairedWithLosses)
        return work;
    std::fprintf(stderr, "%s: %s\n", file.c_str(), OutcomeOf(report).sentence.c_str());
    return {};
}

struct JobRound
{
    double copies = 0, syncedCopies = 0, repair = 0, save = 0, zip = 0;
    bool saved = false;
};

// Child: the whole repair, then the save of its work folder, rounds times,
// each round beside two plain copies of the input and (with zip) Info-ZIP
// packing the same work folder.
int MeasureJob(const fs::path& file, const fs::path& root, const fs::path& container, int rounds)
{
    const double size = MB(fs::file_size(file));
    const bool haveZip = std::system("command -v zip >/dev/null 2>&1") == 0;
    JobRound best{1e30, 1e30, 1e30, 1e30, 1e30, true};
    for (int round = 1; round <= rounds; ++round) {
        JobRound one;
        const fs::path roundRoot = root / ("round-" + std::to_string(round));
        one.copies = TimeTwoCopies(file, root.parent_path());
        one.syncedCopies = TimeTwoCopies(file, root.parent_path(), true);
        auto t = Clock::now();
        const fs::path work = Repair(file, roundRoot);
        one.repair = Seconds(t);
        t = Clock::now();
        one.saved = !work.empty() && WriteContainer(work, container).written;
        one.save = Seconds(t);
        one.zip = haveZip ? TimeInfoZip(work, root.parent_path() / "zip-8.zip") : -1;
        fs::remove_all(roundRoot);
        if (rounds > 1)
            std::printf("  round %d: two copies %.3f s (synced %.3f s), repair %.3f s, save %.3f s, repair+save %.3f s "
                        "= %.2f x two copies (%.2f x synced); zip -r -8 %.2f s\n",
                        round, one.copies, one.syncedCopies, one.repair, one.save, one.repair + one.save,
                        (one.repair + one.save) / one.copies, (one.repair + one.save) / one.syncedCopies, one.zip);
        best.copies = std::min(best.copies, one.copies);
        best.syncedCopies = std::min(best.syncedCopies, one.syncedCopies);
        best.repair = std::min(best.repair, one.repair);
        best.save = std::min(best.save, one.save);
        best.zip = std::min(best.zip, one.zip);
        best.saved = best.saved && one.saved;
    }
    const char* which = rounds > 1 ? " (fastest of the rounds)" : "";
    std::printf("repair total:      %8.0f MB/s  (%.3f s)%s\n", size / best.repair, best.repair, which);
    std::printf("save (pack):       %8.3f s  %s\n", best.save, best.saved ? "" : "FAILED");
    std::printf("repair and save:   %8.3f s\n", best.repair + best.save);
    std::printf("two plain copies:  %8.3f s  (cat to a file, that file to another)\n", best.copies);
    std::printf("the same, synced:  %8.3f s  (the second copy flushed to the disk, as the save flushes)\n",
                best.syncedCopies);
    std::printf("zip -r -8:         %8.3f s  (the work folder)%s\n", best.zip, haveZip ? "" : "  zip not installed");
    std::printf("ratios:            repair+save / two copies %.2f (synced %.2f), save / two copies %.2f, save / zip "
                "-r -8 %.3f\n",
                (best.repair + best.save) / best.copies, (best.repair + best.save) / best.syncedCopies,
                best.save / best.copies, best.save / best.zip);
    return best.saved ? 0 : 1;
}

// The presentation of pictures: generated, then repaired and saved three times
// in a child beside the copies and zip; returns the child's peak memory in KiB.
long MeasurePictureSave(const fs::path& folder)
{
    const fs::path file = folder / "pictures.odp";
    std::uint64_t pictureBytes = 0, xmlBytes = 0;
    GeneratePictureContainer(file, pictureBytes, xmlBytes);
    ReadThrough(file);
    std::printf("presentation of pictures: %.0f MB (%.0f MB of stored pictures, %.2f MB of XML), central "
                "directory wiped\n",
                MB(fs::file_size(file)), MB(pictureBytes), MB(xmlBytes));
    std::fflush(stdout);
    const long peak = RunChild({"bench", "--job", file.string(), (folder / "pictures-root").string(),
                                (folder / "NOVRAK_pictures.odp").string(), "3"});
    std::printf("peak memory:       %8.1f MiB repair+save of the pictures\n", peak / 1024.0);
    fs::remove_all(folder / "pictures-root");
    fs::remove(folder / "NOVRAK_pictures.odp");
    fs::remove(file);
    return peak;
}

// Child: a header that claims 4 GiB of output for a few bytes of data.
int MeasureClaim(const fs::path& folder)
{
    const fs::path file = folder / "claims-4-GiB.odp";
    {
        std::ofstream out(file, std::ios::binary);
        out << LocalHeader("content.xml", 8, 0, 4000000, 0xFFFFFFFFu) << std::string(4000000, '\x55')
            << LocalHeader("big.bin", 0, 0, 0xFFFFFFF0u, 0xFFFFFFF0u) << "tiny";
    }
    (void)Repair(file, folder / "claim-root");
    return 0;
}

// Child: the repair over a generated input, for its peak memory alone.
int MeasureRepairOnly(const fs::path& file, const fs::path& root)
{
    (void)Repair(file, root);
    return 0;
}

// Inputs that once cost memory out of all proportion: 200 entries with names of
// 65535 bytes (one folder 261 levels deep), one entry 1000 folders deep, one
// 8000 folders deep, a cut content.xml with 4 million elements open, a
// styles.xml and a manifest 4 million elements deep, and 100,000 tiny entries.
void GenerateMemoryCases(const fs::path& folder)
{
    {
        std::ofstream out(folder / "long-names.odp", std::ios::binary);
        std::string deep;
        while (deep.size() + 251 < 65535 - 16)
            deep += std::string(250, 'n') + "/";
        for (int i = 0; i < 200; ++i) {
            std::string name = deep + "f" + std::to_string(i) + ".bin";
            name.resize(65535, 'x');
            out << LocalHeader(name, 0, 0, 1, 1) << "z";
        }
    }
    for (const int levels : {1000, 8000}) {
        std::ofstream out(folder / (levels == 1000 ? "deep.odp" : "deep-8000.odp"), std::ios::binary);
        std::string name;
        for (int i = 0; i < levels; ++i)
            name += "d/";
        // A picture: the pages of a lost presentation's pictures and the media
        // export walk it too.
        out << LocalHeader(name + "x.png", 0, 0, 4, 4) << "leaf";
    }
    {
        // Its compressed size runs past the end of the file: the slides before
        // the damage are looked for in what there is.
        std::ofstream out(folder / "open-4M.odp", std::ios::binary);
        std::string xml = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
                          "<office:body><office:presentation>";
        for (int i = 0; i < 4000000; ++i)
            xml += "<a>";
        const std::string packed = RawDeflate(xml, 9);
        out << LocalHeader("content.xml", 8, 0, static_cast<std::uint32_t>(packed.size() * 2),
                           static_cast<std::uint32_t>(xml.size() * 2))
            << packed;
    }
    {
        // No content.xml, so the lost presentation's pictures are placed (which
        // reads styles.xml and adds the thumbnail to the manifest), and a
        // styles.xml and a manifest each 4 million elements deep.
        std::ofstream out(folder / "deep-parts.odp", std::ios::binary);
        const auto deflated = [&out](const std::string& name, const std::string& data) {
            const std::string packed = RawDeflate(data, 9);
            out << LocalHeader(name, 8, Crc32(data), static_cast<std::uint32_t>(packed.size()),
                               static_cast<std::uint32_t>(data.size()))
                << packed;
        };
        const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 29);
        deflated("Thumbnails/thumbnail.png", png);
        deflated("Pictures/picture.png", png);
        for (const std::string root : {"office:document-styles", "manifest:manifest"}) {
            std::string xml = "<" + root + " xmlns:" + root.substr(0, root.find(':')) + "=\"urn:x\">";
            for (int i = 0; i < 4000000; ++i)
                xml += "<a>";
            for (int i = 0; i < 4000000; ++i)
                xml += "</a>";
            deflated(root == "manifest:manifest" ? "META-INF/manifest.xml" : "styles.xml", xml + "</" + root + ">");
        }
    }
    {
        std::ofstream out(folder / "many.odp", std::ios::binary);
        for (int i = 0; i < 100000; ++i)
            out << LocalHeader("Pictures/p" + std::to_string(i) + ".png", 0, 0, 8, 8) << "12345678";
    }
    {
        // The same in 10,000 folders two levels below Pictures, ten files each.
        std::ofstream out(folder / "many-nested.odp", std::ios::binary);
        for (int i = 0; i < 100000; ++i)
            out << LocalHeader("Pictures/" + std::to_string(i / 1000) + "/" + std::to_string(i / 10 % 100) + "/p" +
                                   std::to_string(i) + ".png",
                               0, 0, 8, 8)
                << "12345678";
    }
}

// The command line's whole run over a file: repaired, saved with --out and
// told with --json, as a user runs it; prints its peak memory and time.
void MeasureCommandLine(const fs::path& folder, const std::string& name)
{
    const fs::path file = folder / (name + ".odp");
    const fs::path out = folder / (name + "-out");
    const auto t = Clock::now();
    const long peak = RunChild({"deckmend-cli", "--out", out.string(), "--json", file.string()}, kCommandLine);
    std::printf("deckmend-cli --out --json %-12s %6.1f MiB peak memory, %.2f s  (%.1f MB input)\n", name.c_str(),
                peak / 1024.0, Seconds(t), MB(fs::file_size(file)));
    fs::remove_all(out);
}

// Peak memory of the repair over each of those inputs, in KiB.
void MeasureMemoryCases(const fs::path& folder)
{
    GenerateMemoryCases(folder);
    // A child's peak counts the pages it had from this process before its exec:
    // the generator's heap goes back first.
    (void)malloc_trim(0);
    for (const char* name : {"long-names", "deep", "deep-8000", "open-4M", "deep-parts", "many", "many-nested"}) {
        const fs::path file = folder / (std::string(name) + ".odp");
        const auto t = Clock::now();
        const long peak =
            RunChild({"bench", "--repair", file.string(), (folder / (std::string(name) + "-root")).string()});
        std::printf("repair of %-10s %6.1f MiB peak memory, %.2f s  (%.1f MB input)\n", name, peak / 1024.0, Seconds(t),
                    MB(fs::file_size(file)));
        // A child's peak counts the pages it had from this process before its
        // exec, so the tree is removed with memory linear in its names (a
        // directory iterator held gigabytes for the tree 8000 folders deep).
        (void)platform::RemoveTree(folder / (std::string(name) + "-root"));
        if (std::strncmp(name, "many", 4) == 0)
            MeasureCommandLine(folder, name);
        fs::remove(file);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--parts") == 0)
        return MeasureParts(argv[2], argv[3], std::stoull(argv[4]), std::stoull(argv[5]));
    if (argc >= 5 && std::strcmp(argv[1], "--job") == 0)
        return MeasureJob(argv[2], argv[3], argv[4], argc >= 6 ? std::max(1, std::atoi(argv[5])) : 1);
    if (argc >= 3 && std::strcmp(argv[1], "--search") == 0)
        return MeasureSearch(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--claim") == 0)
        return MeasureClaim(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "--repair") == 0)
        return MeasureRepairOnly(argv[2], argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "--memory") == 0) {
        fs::create_directories(argv[2]);
        MeasureMemoryCases(argv[2]);
        return 0;
    }

    const bool saveOnly = argc >= 2 && std::strcmp(argv[1], "--save") == 0;
    const int folderArgument = saveOnly ? 2 : 1;
    fs::path folder;
    if (argc > folderArgument) {
        folder = argv[folderArgument];
        fs::create_directories(folder);
    } else {
        std::string pattern = (fs::temp_directory_path() / "deckmend-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    if (saveOnly) {
        std::printf("%ld cores\n", sysconf(_SC_NPROCESSORS_ONLN));
        MeasurePictureSave(folder);
        if (argc <= folderArgument)
            fs::remove_all(folder);
        return 0;
    }
    const fs::path file = folder / "damaged.odp";
    std::uint64_t storedBytes = 0, textBytes = 0;
    std::printf("generating %s ...\n", file.c_str());
    GenerateDamagedContainer(file, storedBytes, textBytes);
    ReadThrough(file);
    std::printf("container: %.0f MB (stored %.0f MB, deflated text inflating to %.0f MB), %ld cores\n",
                MB(fs::file_size(file)), MB(storedBytes), MB(textBytes), sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    const long partsPeak = RunChild({"bench", "--parts", file.string(), (folder / "parts").string(),
                                     std::to_string(storedBytes), std::to_string(textBytes)});
    fs::remove_all(folder / "parts");
    const long searchPeak = RunChild({"bench", "--search", folder.string()});
    const long jobPeak = RunChild(
        {"bench", "--job", file.string(), (folder / "root").string(), (folder / "NOVRAK_damaged.odp").string()});
    const long claimPeak = RunChild({"bench", "--claim", folder.string()});
    std::printf("peak memory:       %8.1f MiB scan+extract, %.1f MiB signature search, %.1f MiB repair+save, "
                "%.1f MiB for a 4 GiB claim\n",
                partsPeak / 1024.0, searchPeak / 1024.0, jobPeak / 1024.0, claimPeak / 1024.0);
    std::fflush(stdout);
    fs::remove(file);
    MeasurePictureSave(folder);
    MeasureMemoryCases(folder);
    if (argc < 2)
        fs::remove_all(folder);
    return 0;
}
