// Salvaging one file: open, scan, work folder, extraction, report.
#include "engine/Salvage.h"

#include "engine/DocumentType.h"
#include "engine/EntryExtraction.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvageScanner.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_set>

namespace {

void Salvage(const std::filesystem::path& input, const std::filesystem::path& workFolder, const IStopRequest& stop,
             ISalvageProgress& progress, FileReport& report)
{
    // The name says what the file is until its salvaged parts say otherwise.
    report.type = DocumentTypeOfName(input.filename().native()).value_or(DocumentType{});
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
    // Nothing of a container: no header, and no central record that gave a row.
    if (scan.localHeaders == 0 && table.Count() == 0 && !scan.stopped) {
        report.entries = std::move(scan.unusedRecords);
        return;
    }
    platform::FileHandle folder;
    if (const int rc = CreateWorkFolder(workFolder, folder)) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::WorkFolder, {}, rc});
        return;
    }
    report.workFolderMade = true;
    ExtractEntries(table, PathThroughHandle(folder), file.Fd(), stop, progress, report, scan.unsizedContent);
    // Headers without sizes have no row; they are entries all the same. A
    // content.xml among them whose stream gave the document back is not lost.
    // Each name is told once: a row speaks for it, else its first header or record.
    std::unordered_set<std::string> told;
    bool contentRow = false;
    for (const EntryReport& entry : report.entries) {
        told.insert(entry.name);
        contentRow = contentRow || IsContentEntry(entry.name);
    }
    for (EntryReport& unsized : scan.unsizedEntries) {
        if (IsContentEntry(unsized.name)) {
            if (contentRow)
                continue;
            if (report.content == ContentState::Complete)
                unsized.outcome = EntryOutcome::Extracted;
        }
        if (told.insert(unsized.name).second)
            report.entries.push_back(std::move(unsized));
    }
    for (EntryReport& unused : scan.unusedRecords) {
        if (told.insert(unused.name).second)
            report.entries.push_back(std::move(unused));
    }
}

} // namespace

FileReport SalvageFile(const std::filesystem::path& input, const std::filesystem::path& workFolder,
                       const IStopRequest& stop, ISalvageProgress& progress)
{
    FileReport report;
    report.workFolder = workFolder;
    try {
        Salvage(input, workFolder, stop, progress, report);
    } catch (const std::bad_alloc&) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::OutOfMemory, {}, ENOMEM});
    } catch (...) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::WriteEntry, {}, EIO});
    }
    // Memory that ran out is told as such, whether an exception or a call's
    // ENOMEM (a part of the package that could not be completed) said so.
    for (LocalFailure& failure : report.failures) {
        if (failure.error == ENOMEM)
            failure.kind = LocalFailure::Kind::OutOfMemory;
    }
    return report;
}
