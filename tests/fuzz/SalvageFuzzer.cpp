// Scans and extracts one input into a fresh work folder (central directory rows,
// kept slides of a damaged content.xml and the package fallback included), checks
// what the recoveries claim, exports its media and saves its container, and fails on any file or
// folder that appears outside the work and output folders, on a temporary file
// left behind, or on a container that is not a whole ZIP file of the tree.

#include "engine/ContentFallback.h"
#include "engine/EntryExtraction.h"
#include "engine/MediaExport.h"
#include "engine/NullJobUi.h"
#include "engine/SalvageScanner.h"
#include "engine/SaveJob.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

void Fail(const char* what, const fs::path& where)
{
    std::fprintf(stderr, "salvage fuzzer: %s: %s\n", what, where.c_str());
    std::abort();
}

// Whether some salvaged entry itself names a file so (names on disk are the
// entry names' own bytes).
bool IsEntryFileName(NullJobUi& ui, const std::string& name)
{
    for (std::size_t i = 0; i < ui.EntryCount(); ++i) {
        const std::string entry = ui.EntryRecord(i).name;
        const auto cut = entry.find_last_of("\\/");
        if ((cut == std::string::npos ? entry : entry.substr(cut + 1)) == name)
            return true;
    }
    return false;
}

const fs::path& Base()
{
    static const fs::path base = [] {
        std::string pattern = (fs::temp_directory_path() / "deckmend-fuzz-XXXXXX").string();
        const fs::path folder = ::mkdtemp(pattern.data());
        // A private temporary folder of this run's own, so that temporary files of
        // other programs are not taken for ours.
        ::setenv("TMPDIR", folder.c_str(), 1);
        return folder;
    }();
    return base;
}

std::uint32_t U32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t U16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// A saved container ends in an end record whose directory lists one entry per
// file of the tree (less those left out), and a root mimetype comes first, stored.
void CheckContainer(const fs::path& container, const fs::path& work, std::size_t leftOut)
{
    std::ifstream in(container, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 22 || U32(bytes, bytes.size() - 22) != 0x06054B50u)
        Fail("container without its end record", container);
    const std::size_t entries = U16(bytes, bytes.size() - 12);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(work)) {
        if (e.is_regular_file() && !e.is_symlink())
            ++files;
    }
    if (entries + leftOut != files)
        Fail("container does not list the tree", container);
    if (fs::is_regular_file(work / "mimetype") &&
        (bytes.size() < 38 || bytes.compare(30, 8, "mimetype") != 0 || U16(bytes, 8) != 0))
        Fail("mimetype not first and stored", container);
}

// Asks for the report of every entry.
class FuzzJobUi : public NullJobUi
{
public:
    bool WantsEntryReports() override { return true; }
};

// Central directory rows come only with data that checked out, so they extract
// with a matching checksum; a kept partial content.xml always parses and holds
// the slides the report names.
void CheckRecoveries(FuzzJobUi& ui, const ExtractionReport& report, const fs::path& work)
{
    if (report.entries.size() != ui.EntryCount())
        Fail("report does not list every row", work);
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
        const EntryReport& entry = report.entries[i];
        if (entry.source == EntrySource::CentralDirectory && entry.outcome == EntryOutcome::Extracted &&
            entry.checksum != ChecksumState::Matched)
            Fail("central directory row extracted without its checksum", work);
        if (entry.source == EntrySource::CentralDirectory && !ui.EntryRecord(i).crcKnown)
            Fail("central directory row without its CRC-32", work);
    }
    if (report.content == ContentState::Partial) {
        platform::FileHandle content;
        if (platform::OpenForRead(work / "content.xml", content) != 0)
            Fail("partial content.xml missing", work);
        const ContentSurvey survey = SurveyContent(content.Fd());
        if (!survey.wellFormed || !survey.hasBody || survey.slides == 0 || survey.slides != report.contentSlides)
            Fail("partial content.xml that does not parse or miscounts its slides", work);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path run = Base() / "run";
    const fs::path sandbox = run / "sandbox";
    const fs::path work = sandbox / "work";
    const fs::path out = sandbox / "out";
    fs::remove_all(run);
    fs::create_directories(work);
    fs::create_directories(out);
    const fs::path input = sandbox / "in.odp";
    {
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::Path temp;
    (void)platform::PrivateTempFolder(temp);
    const std::set<std::string> tempBefore = Names(temp);

    FuzzJobUi ui;
    std::atomic<bool> running{true};
    const std::u16string path = platform::FromPath(input);
    const JobThreadParams params{&running, &ui};
    platform::FileHandle source;
    ScanSummary summary;
    if (ScanForEntries(ui, path, params, source, &summary)) {
        const ExtractionReport report = ExtractEntries(ui, work, source.Fd(), path, params, summary.unsizedContent);
        CheckRecoveries(ui, report, work);
    }
    (void)source.Close();

    const MediaExportResult media = ExportMediaFolder(work, out, "in.odp_MediaContent");
    if (media.folderError != 0)
        Fail("media folder refused", out);
    const fs::path container = out / "NOVRAK_in.odp";
    const ZipFolderResult saved = WriteContainer(work, container);
    if (saved.written)
        CheckContainer(container, work, saved.leftOut.size());

    if (Names(run) != std::set<std::string>{"sandbox"})
        Fail("created beside the sandbox", run);
    if (Names(sandbox) != std::set<std::string>{"in.odp", "out", "work"})
        Fail("created outside the work and output folders", sandbox);
    for (const std::string& name : Names(out)) {
        if (name != "NOVRAK_in.odp" && name != "in.odp_MediaContent")
            Fail("left in the output folder", out / name);
    }
    if (Names(temp) != tempBefore)
        Fail("temporary file left behind", temp);
    for (const auto& e : fs::recursive_directory_iterator(work)) {
        if (e.is_symlink())
            Fail("link created", e.path());
        const std::string name = e.path().filename().string();
        if (name.rfind(".deckmend-partial-", 0) == 0 && !IsEntryFileName(ui, name))
            Fail("partial output left behind", e.path());
    }
    return 0;
}
