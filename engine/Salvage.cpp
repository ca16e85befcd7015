// Salvaging one file: open, scan, work folder, extraction, report.
#include "engine/Salvage.h"

#include "engine/EntryExtraction.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvageScanner.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <new>

namespace {

void Salvage(const std::filesystem::path& input, const std::filesystem::path& workFolder, const IStopRequest& stop,
             ISalvageProgress& progress, FileReport& report)
{
    platform::FileHandle file;
    if ((report.openError = platform::OpenExclusiveForRead(input, file)) != 0)
        return;
    progress.InputOpened();
    if (const int rc = platform::FileLength(file.Fd(), report.inputBytes)) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::ReadInput, {}, rc});
        progress.ScanFinished();
        return;
    }
    EntryTable table;
    ScanSummary scan = ScanForEntries(file.Fd(), report.inputBytes, table, stop);
    progress.ScanFinished();
    report.localHeaders = scan.localHeaders;
    report.stopped = scan.stopped;
    if (scan.readError != 0) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::ReadInput, {}, scan.readError});
        return;
    }
    if (scan.localHeaders == 0 && !scan.stopped)
        return;
    platform::FileHandle folder;
    if (const int rc = CreateWorkFolder(workFolder, folder)) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::WorkFolder, {}, rc});
        return;
    }
    report.workFolderMade = true;
    ExtractEntries(table, PathThroughHandle(folder), file.Fd(), stop, progress, report, scan.unsizedContent);
    // A content.xml whose header has no sizes has no row; it is an entry all the same.
    const bool contentRow = std::any_of(report.entries.begin(), report.entries.end(),
                                        [](const EntryReport& entry) { return IsContentEntry(entry.name); });
    if (scan.unsizedContent && !contentRow) {
        EntryReport content;
        content.name = "content.xml";
        content.method = 8;
        content.outcome = report.content == ContentState::Complete ? EntryOutcome::Extracted : EntryOutcome::Damaged;
        report.entries.push_back(std::move(content));
    }
    for (EntryReport& unused : scan.unusedRecords)
        report.entries.push_back(std::move(unused));
}

} // namespace

FileReport SalvageFile(const std::filesystem::path& input, const std::filesystem::path& workFolder,
                       const IStopRequest& stop, ISalvageProgress& progress)
{
    FileReport report;
    try {
        Salvage(input, workFolder, stop, progress, report);
    } catch (const std::bad_alloc&) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::OutOfMemory, {}, ENOMEM});
    } catch (...) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::WriteEntry, {}, EIO});
    }
    return report;
}
