// Packing benchmark: generated work folders packed by the folder packer, by
// Info-ZIP "zip -r -8", and copied twice with "cat" (every file into one file,
// that file into another: the floor of any save), in the same run, as MB/s and
// ratios. Two folders: a mixed one (60 % pictures, the rest XML) and one of
// pictures with the few XML parts of a presentation.
//
// deckmend-bench-archive [--size MB] [--runs N] [--keep]
// deckmend-bench-archive --pictures N MB   peak resident memory packing N pictures of MB each

#include "archive/FolderZipper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kMegabyte = 1e6;
// Shares of the folder: pictures do not compress, the XML parts do, about 5:1.
constexpr double kPictureShare = 0.6;
constexpr double kPicturesOnlyShare = 0.99;

struct Options
{
    std::uint64_t totalBytes = 200'000'000;
    int runs = 3;
    bool keep = false;
    int pictures = 0;
    std::uint64_t pictureBytes = 0;
};

class TextMaker
{
public:
    explicit TextMaker(std::uint32_t seed)
        : m_state(seed | 1)
    {
    }

    // XML-like lines: element and attribute names from a small vocabulary, numbers
    // and words that repeat the way an office document's markup does.
    std::string Make(std::size_t size)
    {
        static const char* const kWords[] = {
            "draw:frame", "text:p",     "text:span",     "style:name", "presentation:class",
            "svg:width",  "svg:height", "draw:text-box", "table:cell", "Standard",
            "Outline",    "title",      "subtitle",      "notes",      "graphic",
            "P1",         "T2",         "gr3",           "pr4",        "true",
            "false",      "Sales",      "quarter",       "region",     "total",
            "forecast"};
        constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
        std::string out;
        out.reserve(size + 256);
        while (out.size() < size) {
            out += '<';
            out += kWords[Next() % kWordCount];
            for (unsigned a = Next() % 4; a > 0; --a) {
                out += ' ';
                out += kWords[Next() % kWordCount];
                out += "=\"";
                out += std::to_string(Next() % 2000) + "." + std::to_string(Next() % 100) + "cm\"";
            }
            out += '>';
            for (unsigned w = 1 + Next() % 8; w > 0; --w) {
                out += kWords[Next() % kWordCount];
                out += ' ';
            }
            out += std::to_string(Next() % 100000);
            out += "</text:p>\n";
        }
        out.resize(size);
        return out;
    }

private:
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    std::uint32_t m_state;
};

// Bytes that do not compress, like the data of JPEG and PNG pictures (no signature).
std::string PictureBytes(std::size_t size, std::uint64_t seed)
{
    std::string out(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15u | 1;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(out.data() + i, &x, std::min<std::size_t>(8, size - i));
    }
    return out;
}

// A picture as office applications store it: its format's signature, then data
// that does not compress.
std::string SignedPicture(std::size_t size, std::uint64_t seed, bool png)
{
    std::string out = PictureBytes(size, seed);
    const std::string signature = png ? std::string("\x89PNG\r\n\x1A\n", 8) : std::string("\xFF\xD8\xFF\xE0", 4);
    out.replace(0, std::min(signature.size(), out.size()), signature, 0, std::min(signature.size(), out.size()));
    return out;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A work folder shaped like a large repaired presentation: the small root parts,
// pictures of a few sizes, embedded objects with their own XML, a thumbnail. With
// pictureShare near 1, the XML parts keep only the size of a real presentation's.
std::uint64_t GenerateWorkFolder(const fs::path& root, std::uint64_t totalBytes, double pictureShare)
{
    std::uint64_t written = 0;
    auto put = [&](const fs::path& relative, const std::string& bytes) {
        WriteFile(root / relative, bytes);
        written += bytes.size();
    };
    put("mimetype", "application/vnd.oasis.opendocument.presentation");
    TextMaker text(7);
    const auto textBytes = static_cast<std::uint64_t>(static_cast<double>(totalBytes) * (1 - pictureShare));
    put("content.xml", text.Make(textBytes * 4 / 10));
    put("styles.xml", text.Make(textBytes * 2 / 10));
    put("meta.xml", text.Make(4000));
    put("settings.xml", text.Make(20000));
    for (int i = 1; i <= 8; ++i)
        put("Object " + std::to_string(i) + "/content.xml", text.Make(textBytes * 4 / 10 / 8));
    put("Thumbnails/thumbnail.png", SignedPicture(30000, 99, true));
    put("META-INF/manifest.xml", text.Make(6000));
    const std::uint64_t pictureBytes = totalBytes > written ? totalBytes - written : 0;
    static const std::size_t kPictureSizes[] = {9'000'000, 4'500'000, 2'000'000, 700'000, 150'000};
    std::uint64_t pictures = 0;
    for (std::uint32_t i = 0; pictures < pictureBytes; ++i) {
        const std::size_t size = std::min<std::uint64_t>(kPictureSizes[i % 5], pictureBytes - pictures);
        const bool png = i % 2 == 1;
        put("Pictures/image" + std::to_string(i) + (png ? ".png" : ".jpg"), SignedPicture(size, i + 1, png));
        pictures += size;
    }
    return written;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Reads every file once, so both packers start from the page cache.
void WarmCache(const fs::path& root)
{
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
}

double TimeOurs(const fs::path& work, const fs::path& container, unsigned workers)
{
    ZipWriterOptions options;
    options.workers = workers;
    CFolderZipper zipper(options);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = zipper.ZipFolder(work, container).written;
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (!ok) {
        std::fprintf(stderr, "ZipFolder failed\n");
        std::exit(1);
    }
    return seconds;
}

// Every file of the folder into one file, then that file into another.
double TimeTwoCopies(const fs::path& work, const fs::path& scratch)
{
    const std::string first = (scratch / "copy-1").string();
    const std::string second = (scratch / "copy-2").string();
    const std::string command = "cd '" + work.string() + "' && find . -type f -print0 | xargs -0 cat > '" + first +
                                "' && cat '" + first + "' > '" + second + "'";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    fs::remove(first);
    fs::remove(second);
    if (rc != 0) {
        std::fprintf(stderr, "cat failed (%d)\n", rc);
        std::exit(1);
    }
    return seconds;
}

double TimeInfoZip(const fs::path& work, const fs::path& container)
{
    fs::remove(container);
    const std::string command = "cd '" + work.string() + "' && zip -r -8 -q '" + container.string() + "' .";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (rc != 0) {
        std::fprintf(stderr, "zip failed (%d)\n", rc);
        std::exit(1);
    }
    return seconds;
}

// Generates one folder and packs it runs times, each round with our packer on
// every core and on one, Info-ZIP, and the two copies; the best of each counts.
void MeasureFolder(const char* label, const fs::path& scratch, const std::string& name, const Options& options,
                   double pictureShare)
{
    const fs::path work = scratch / name;
    const std::uint64_t bytes = GenerateWorkFolder(work, options.totalBytes, pictureShare);
    WarmCache(work);
    const double megabytes = static_cast<double>(bytes) / kMegabyte;
    std::printf("%s: %.1f MB in %zu files\n", label, megabytes,
                static_cast<std::size_t>(std::count_if(fs::recursive_directory_iterator(work), {},
                                                       [](const auto& e) { return e.is_regular_file(); })));

    // Runs alternate so a busy moment of the machine hits every side alike.
    double ours = 1e30, oursSingle = 1e30, zip = 1e30, copies = 1e30;
    const fs::path container = scratch / (name + "-ours.odp");
    const fs::path zipped = scratch / (name + "-zip.zip");
    for (int run = 0; run < options.runs; ++run) {
        const double c = TimeTwoCopies(work, scratch);
        const double o = TimeOurs(work, container, 0);
        const double s = TimeOurs(work, scratch / (name + "-ours1.odp"), 1);
        const double z = TimeInfoZip(work, zipped);
        std::printf("  run %d: two copies %.2f s, ours %.2f s, ours one thread %.2f s, zip -8 %.2f s\n", run + 1, c, o,
                    s, z);
        ours = std::min(ours, o), oursSingle = std::min(oursSingle, s), zip = std::min(zip, z);
        copies = std::min(copies, c);
    }
    std::printf("  ours:            %7.1f MB/s  (%.2f s, container %.1f MB)\n", megabytes / ours, ours,
                static_cast<double>(fs::file_size(container)) / kMegabyte);
    std::printf("  ours one thread: %7.1f MB/s  (%.2f s)\n", megabytes / oursSingle, oursSingle);
    std::printf("  zip -r -8:       %7.1f MB/s  (%.2f s, container %.1f MB)\n", megabytes / zip, zip,
                static_cast<double>(fs::file_size(zipped)) / kMegabyte);
    std::printf("  two plain copies:%7.1f MB/s  (%.2f s)\n", megabytes / copies, copies);
    std::printf("  ratios: ours / zip %.3f (one thread %.3f); ours / two copies %.2f (one thread %.2f)\n", ours / zip,
                oursSingle / zip, ours / copies, oursSingle / copies);
    std::fflush(stdout);
    if (!options.keep) {
        fs::remove_all(work);
        fs::remove(container);
        fs::remove(scratch / (name + "-ours1.odp"));
        fs::remove(zipped);
    }
}

Options ParseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            options.totalBytes = std::strtoull(argv[++i], nullptr, 10) * 1'000'000;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--pictures") == 0 && i + 2 < argc) {
            options.pictures = std::max(1, std::atoi(argv[++i]));
            options.pictureBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        } else if (std::strcmp(argv[i], "--keep") == 0)
            options.keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--size MB] [--runs N] [--keep] | --pictures N MB\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

// Packs a folder of large pictures in a child process, so its peak resident
// memory is the packer's own and not the generator's.
int MeasurePictureMemory(const fs::path& scratch, const Options& options)
{
    const fs::path work = scratch / "pictures";
    fs::create_directories(work / "Pictures");
    for (int i = 0; i < options.pictures; ++i) {
        std::ofstream out(work / "Pictures" / ("big" + std::to_string(i) + ".png"), std::ios::binary);
        for (std::uint64_t written = 0; written < options.pictureBytes; written += 8u << 20) {
            const std::string chunk = PictureBytes(std::min<std::uint64_t>(8u << 20, options.pictureBytes - written),
                                                   static_cast<std::uint64_t>(i) * 1000 + written);
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    WarmCache(work);
    const pid_t child = ::fork();
    if (child == 0) {
        const double seconds = TimeOurs(work, scratch / "pictures.odp", 0);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("%d pictures of %llu MiB: packed in %.2f s, peak resident %.1f MiB\n", options.pictures,
                    static_cast<unsigned long long>(options.pictureBytes >> 20), seconds,
                    static_cast<double>(usage.ru_maxrss) / 1024);
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(scratch);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseArguments(argc, argv);
    if (std::system("command -v zip >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "Info-ZIP zip is not installed\n");
        return 1;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/deckmend-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const fs::path scratch = pattern;
    if (options.pictures > 0)
        return MeasurePictureMemory(scratch, options);
    // The mixed folder first, then the folder of pictures.
    MeasureFolder("mixed folder (60 % pictures, the rest XML)", scratch, "mixed", options, kPictureShare);
    MeasureFolder("folder of pictures (a presentation's XML parts beside them)", scratch, "pictures", options,
                  kPicturesOnlyShare);
    if (!options.keep)
        fs::remove_all(scratch);
    else
        std::printf("kept %s\n", scratch.c_str());
    return 0;
}
