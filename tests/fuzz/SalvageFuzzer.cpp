// Salvages one input into a fresh work folder as the jobs do (central directory
// rows, kept slides of a damaged content.xml and the package fallback included),
// checks its report against a scan of the same input and against what the
// recoveries claim, exports the media and saves the container of a repaired file,
// and fails on any file or folder that appears outside the work and output
// folders, on a temporary file left behind, or on a container that is not a
// whole ZIP file of the tree.

#include "engine/ContentFallback.h"
#include "engine/FileOutcome.h"
#include "engine/MediaExport.h"
#include "engine/Salvage.h"
#include "engine/SaveContainer.h"
#include "platform/FileSystem.h"
#include "tests/engine/ScanSupport.h"

#include <algorithm>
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
bool IsEntryFileName(const FileReport& report, const std::string& name)
{
    for (const EntryReport& e : report.entries) {
        const std::string& entry = e.name;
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

bool EndsExtraction(EntryOutcome outcome)
{
    return outcome == EntryOutcome::IoFailed || outcome == EntryOutcome::NoSpace;
}

// The report lists the scan's rows in table order, each from where the scan
// found it, then only central records whose data could not be used and the
// content.xml that had no row; a failure of this machine is the last row
// reached. Central directory rows come only with data that checked out, so they
// extract with a matching checksum; a kept partial content.xml always parses
// and holds the slides the report names.
void CheckReport(const FileReport& report, const ScannedFile& scanned, const fs::path& work)
{
    if (report.openError != 0 || scanned.openError != 0)
        Fail("input not opened", work);
    if (report.localHeaders != scanned.summary.localHeaders)
        Fail("report and scan count other local headers", work);
    if (!report.workFolderMade) {
        // Only central records whose data could not be used are told then.
        const bool unusedRecordsOnly =
            std::all_of(report.entries.begin(), report.entries.end(), [](const EntryReport& e) {
                return e.source == EntrySource::CentralDirectory && e.outcome != EntryOutcome::Extracted;
            });
        if (fs::exists(work) || !unusedRecordsOnly)
            Fail("work folder or entries without a work folder made", work);
        if (report.localHeaders == 0 && VerdictOf(report) != FileVerdict::NothingSalvaged)
            Fail("no local header, yet something salvaged", work);
        return;
    }
    const EntryTable& table = scanned.table;
    if (report.entries.size() < table.Count())
        Fail("report does not list every row", work);
    bool ended = false;
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
        const EntryReport& entry = report.entries[i];
        if (i < table.Count()) {
            const SalvagedEntry& row = table.Record(i);
            if (entry.name != row.name || entry.source != row.source)
                Fail("report lists another row than the scan", work);
            if (row.source == EntrySource::CentralDirectory && !row.crcKnown)
                Fail("central directory row without its CRC-32", work);
            if ((entry.outcome == EntryOutcome::NotReached) != ended)
                Fail("rows not reached without a failure, or reached after one", work);
            ended = ended || EndsExtraction(entry.outcome);
        } else if (entry.source == EntrySource::CentralDirectory) {
            if (entry.outcome != EntryOutcome::NotVerified && entry.outcome != EntryOutcome::DataPastEnd)
                Fail("central record after the rows that is no unused one", work);
        } else if ((!scanned.summary.unsizedContent || !IsContentEntry(entry.name)) &&
                   std::none_of(scanned.summary.unsizedEntries.begin(), scanned.summary.unsizedEntries.end(),
                                [&entry](const EntryReport& unsized) { return unsized.name == entry.name; })) {
            // Only headers without sizes whose descriptor was not found follow the rows.
            Fail("entry after the rows that is no row", work);
        }
        if (entry.source == EntrySource::CentralDirectory && entry.outcome == EntryOutcome::Extracted &&
            entry.checksum != ChecksumState::Matched)
            Fail("central directory row extracted without its checksum", work);
    }
    if (ended && report.failures.empty())
        Fail("a row failed, but no failure is reported", work);
    if (report.failures.empty() && report.content == ContentState::Partial) {
        platform::FileHandle content;
        if (platform::OpenForRead(work / "content.xml", content) != 0)
            Fail("partial content.xml missing", work);
        const ContentSurvey survey = SurveyContent(content.Fd());
        if (!survey.wellFormed || !survey.hasBody || survey.units == 0 || survey.units != report.contentUnits)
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
    const fs::path input = sandbox / "in.odp";
    fs::remove_all(run);
    fs::create_directories(out);
    {
        std::ofstream file(input, std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::Path temp;
    (void)platform::PrivateTempFolder(temp);
    const std::set<std::string> tempBefore = Names(temp);

    // The work folder must not exist yet: the salvage creates it.
    NoProgress progress;
    const FileReport report = SalvageFile(input, work, NeverStop{}, progress);
    CheckReport(report, ScanFile(input), work);

    // A file that is not repaired gets no container.
    const FileVerdict verdict = VerdictOf(report);
    if (verdict == FileVerdict::Repaired || verdict == FileVerdict::RepairedWithLosses) {
        const MediaExportResult media = ExportMediaFolder(work, out, "in.odp_MediaContent");
        if (media.folderError != 0)
            Fail("media folder refused", out);
        const fs::path container = out / "NOVRAK_in.odp";
        const ZipFolderResult saved = WriteContainer(work, container);
        if (saved.written)
            CheckContainer(container, work, saved.leftOut.size());
    }

    if (Names(run) != std::set<std::string>{"sandbox"})
        Fail("created beside the sandbox", run);
    std::set<std::string> made{"in.odp", "out"};
    if (report.workFolderMade)
        made.insert("work");
    if (Names(sandbox) != made)
        Fail("created outside the work and output folders", sandbox);
    for (const std::string& name : Names(out)) {
        if (name != "NOVRAK_in.odp" && name != "in.odp_MediaContent")
            Fail("left in the output folder", out / name);
    }
    if (Names(temp) != tempBefore)
        Fail("temporary file left behind", temp);
    if (!report.workFolderMade)
        return 0;
    for (const auto& e : fs::recursive_directory_iterator(work)) {
        if (e.is_symlink())
            Fail("link created", e.path());
        const std::string name = e.path().filename().string();
        if (name.rfind(".deckmend-partial-", 0) == 0 && !IsEntryFileName(report, name))
            Fail("partial output left behind", e.path());
    }
    return 0;
}
