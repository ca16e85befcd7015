// Salvaging one file, stage by stage: open, scan (the central directory's
// records assisting), work folder, extraction, type, content kept before the
// damage, built-in body, pictures of a lost body, package fallback, report.
#include "engine/Salvage.h"

#include "engine/ContentFallback.h"
#include "engine/DocumentType.h"
#include "engine/EntryExtraction.h"
#include "engine/ExtractionOutput.h"
#include "engine/FileOutcome.h"
#include "engine/LostPicturesPages.h"
#include "engine/PackageFallback.h"
#include "engine/SalvageScanner.h"
#include "engine/SalvagedType.h"
#include "engine/WorkArea.h"
#include "engine/XmlPartMending.h"
#include "platform/DiskSpace.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

// Rows whose files the package fallback removed say so.
void NoteRemovals(const PackageFallbackReport& package, FileReport& report)
{
    std::unordered_map<std::string, EntryOutcome> removed;
    for (const std::string& name : package.removedRefusedNames)
        removed.emplace(name, EntryOutcome::RemovedName);
    for (const std::string& name : package.removedMalformedParts)
        removed.emplace(name, EntryOutcome::RemovedXml);
    if (removed.empty())
        return;
    for (EntryReport& entry : report.entries) {
        if (entry.outcome != EntryOutcome::Extracted)
            continue;
        const auto it = removed.find(EntryTreePath(entry.name));
        if (it != removed.end())
            entry.outcome = it->second;
    }
}

// What content.xml is now: the salvaged document whole, its parts before the
// damage, or the built-in body; a content.xml row that is not what the folder
// holds says so.
void TellContent(const std::filesystem::path& workFolder, bool salvaged, std::size_t unitsKept,
                 const PackageFallbackReport& package, FileReport& report)
{
    const bool contentReplaced = std::find(package.removedMalformedParts.begin(), package.removedMalformedParts.end(),
                                           "content.xml") != package.removedMalformedParts.end();
    if (!salvaged || contentReplaced || report.picturesPlaced != 0) {
        report.content = ContentState::Template;
        report.contentUnits = 1;
    } else {
        report.content = unitsKept != 0 ? ContentState::Partial : ContentState::Complete;
        platform::FileHandle content;
        if (platform::OpenForRead(workFolder / "content.xml", content) == 0)
            report.contentUnits = SurveyContent(content.Fd()).units;
    }
    if (report.content != ContentState::Complete) {
        for (EntryReport& entry : report.entries) {
            if (entry.outcome == EntryOutcome::Extracted && IsContentEntry(entry.name))
                entry.outcome = EntryOutcome::RemovedXml;
        }
    }
}

// Headers without sizes have no row; they are entries all the same. A
// content.xml among them whose stream gave the document back is not lost. Each
// name is told once: a row speaks for it, else its first header or record.
void AddEntriesWithoutRows(ScanSummary& scan, FileReport& report)
{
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

void Salvage(const std::filesystem::path& input, const std::filesystem::path& workFolder, const IStopRequest& stop,
             ISalvageProgress& progress, const FreeSpaceCheck& space, FileReport& report)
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
    SalvageIntoWorkFolder(table, PathThroughHandle(folder), file.Fd(), stop, progress, report, scan.unsizedContent,
                          space);
    AddEntriesWithoutRows(scan, report);
}

} // namespace

void SalvageIntoWorkFolder(const EntryTable& table, const std::filesystem::path& workFolder, int inputFd,
                           const IStopRequest& stop, ISalvageProgress& progress, FileReport& report,
                           const std::optional<UnsizedStream>& unsizedContent, const FreeSpaceCheck& space)
{
    const std::size_t rows = table.Count();
    progress.EntriesStarted(rows);
    progress.EntriesDone(0);
    // Every file and folder is made below this one descriptor, so a link planted
    // anywhere in the tree, or in place of the work folder, is never followed.
    platform::FileHandle root;
    if (const int rc = platform::OpenFolder(workFolder, root)) {
        // Nothing is written at all: the later stages work by path and would follow a link there.
        report.failures.push_back(LocalFailure{LocalFailure::Kind::WorkFolder, {}, rc});
        report.entries = NotReachedEntries(table);
        progress.EntriesDone(rows);
        return;
    }

    // Extraction.
    ExtractionResult extracted = ExtractEntries(table, root.Fd(), workFolder.native(), inputFd, stop, progress, space);
    report.entries = std::move(extracted.entries);
    report.stopped = report.stopped || extracted.stopped;
    if (extracted.failure) {
        report.failures.push_back(std::move(*extracted.failure));
        progress.EntriesDone(rows);
        return;
    }

    // Whole XML parts that are not well-formed, mended before anything judges them.
    PartMendingFailure mendFailure;
    const auto spaceCheck = [&space](int fd, std::uint64_t more) {
        return space ? space(fd, more) : platform::CheckFreeSpace(fd, more);
    };
    if (!MendXmlParts(workFolder, root.Fd(), spaceCheck, report.xmlParts, mendFailure)) {
        const LocalFailure::Kind failureKind = mendFailure.error == ENOSPC   ? LocalFailure::Kind::NoSpace
                                               : mendFailure.error == ENOMEM ? LocalFailure::Kind::OutOfMemory
                                                                             : LocalFailure::Kind::WriteEntry;
        report.failures.push_back(LocalFailure{failureKind, mendFailure.part, mendFailure.error});
        progress.EntriesDone(rows);
        return;
    }

    // The type, as the salvaged mimetype or manifest says; every later stage follows it.
    report.type = SalvagedDocumentType(root.Fd(), report.type);
    const DocumentKind kind = report.type.kind;

    // The content kept before the damage.
    KeptContent kept = KeepContentBeforeDamage(root.Fd(), workFolder.native(), inputFd, stop, extracted.damagedContent,
                                               unsizedContent, space);
    if (kept.failure) {
        report.failures.push_back(std::move(*kept.failure));
        progress.EntriesDone(rows);
        return;
    }
    (void)root.Close();

    // The built-in body, where the salvaged one is missing or short.
    if (const int rc = EnsureContentBody(workFolder, kind)) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::Fallback, "content.xml", rc});
        progress.EntriesDone(rows);
        return;
    }
    const bool salvaged = ContentIsSalvaged(workFolder, kind);

    // The pictures of a lost body.
    report.picturesPlaced =
        PlaceLostPictures(workFolder, kind, rows, [&table](std::size_t row) { return table.Record(row).name; });

    // Names XML cannot carry, renamed as their references are mended.
    report.renamed = RenameUncarriedNames(workFolder);

    // The package fallback.
    PackageFallbackReport package;
    if (!EnsurePackageFiles(workFolder, report.type, &package))
        report.failures.push_back(LocalFailure{LocalFailure::Kind::Fallback, {}, package.error});
    progress.EntriesDone(rows);

    // The report.
    NoteRemovals(package, report);
    report.picturesReplaced = std::move(package.placeholders);
    TellContent(workFolder, salvaged, kept.units, package, report);
}

FileReport SalvageFile(const std::filesystem::path& input, const std::filesystem::path& workFolder,
                       const IStopRequest& stop, ISalvageProgress& progress, const FreeSpaceCheck& space)
{
    FileReport report;
    report.workFolder = workFolder;
    try {
        Salvage(input, workFolder, stop, progress, space, report);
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
