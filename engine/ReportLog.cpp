// The job log's lines of each file, made from its salvage and save reports.
#include "engine/ReportLog.h"

#include "engine/XmlMendWords.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <cerrno>
#include <string>
#include <vector>

namespace {

// The names of a list kept in full before "and N more".
constexpr std::size_t kNamesShown = 10;

// Spells n in decimal digits and converts them from UTF-8, so a count can be joined to the UTF-16
// log text.
std::u16string Number(std::size_t n)
{
    return platform::FromUtf8(std::to_string(n));
}

// The kind's words are plain ASCII.
std::u16string Ascii(const char* words)
{
    return platform::FromUtf8(words);
}

// ReasonWords gives its own sentence for kInputShrank and the platform's error text for any other
// code; this only converts that sentence to UTF-16.
std::u16string Reason(int error)
{
    return platform::FromUtf8(ReasonWords(error));
}

// Joins at most the first kNamesShown names with ", ", each passed through LogName so no name can
// break the line. For 13 names it lists 10 and then appends kMoreEntries, "3" and kMoreEntriesEnd.
// An empty list gives an empty string.
std::u16string NameList(const std::vector<std::string>& names)
{
    std::u16string list;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
        if (!list.empty())
            list += u", ";
        list += LogName(names[i]);
    }
    if (names.size() > kNamesShown)
        list += std::u16string(joblog::kMoreEntries) + Number(names.size() - kNamesShown) +
                std::u16string(joblog::kMoreEntriesEnd);
    return list;
}

// An empty list writes nothing, so a kind of loss with no names gets no line at all. Otherwise it
// writes one red line: the message, the names and kReasonEnd.
void NamesLine(IJobLog& log, std::u16string_view path, std::u16string_view message,
               const std::vector<std::string>& names)
{
    if (names.empty())
        return;
    AppendFileLine(log, path, std::u16string(message) + NameList(names) + std::u16string(joblog::kReasonEnd), kLogRed);
}

// Every line that carries an error code is red and ends with the reason's words and kReasonEnd.
void ReasonLine(IJobLog& log, std::u16string_view path, std::u16string_view message, int error)
{
    AppendFileLine(log, path, std::u16string(message) + Reason(error) + std::u16string(joblog::kReasonEnd), kLogRed);
}

// Closes a file's block that ends without a repair: the red "not repaired" line followed by the
// separator.
void NotRepaired(IJobLog& log, std::u16string_view path)
{
    AppendFileLine(log, path, joblog::kNotRepaired, kLogRed);
    LogSeparator(log);
}

// Writes one line per failure. Out of memory is told without a reason. Work-folder and fallback
// failures give only their reason. Any other kind is prefixed with the entry's name when the
// failure names one.
void LogFailure(IJobLog& log, std::u16string_view path, const LocalFailure& failure,
                const std::filesystem::path& workFolder)
{
    using Kind = LocalFailure::Kind;
    if (failure.kind == Kind::OutOfMemory) {
        AppendFileLine(log, path, joblog::kOutOfMemory, kLogRed);
        return;
    }
    if (failure.kind == Kind::WorkFolder) {
        ReasonLine(log, path, joblog::kWorkFolderFailed, failure.error);
        return;
    }
    if (failure.kind == Kind::Fallback) {
        ReasonLine(log, path, joblog::kPackageNotCompleted, failure.error);
        return;
    }
    std::u16string message;
    // A failure with no entry, such as a read failure from the scan, leaves message empty, so its
    // line starts directly with the kind's words.
    if (!failure.entry.empty())
        message = std::u16string(joblog::kEntry) + LogName(failure.entry);
    // A full disk is told with the work area's words, which depend on workFolder, in place of an
    // error code's reason.
    if (failure.kind == Kind::NoSpace) {
        AppendFileLine(log, path,
                       message + std::u16string(joblog::kLeftOutForSpace) +
                           platform::FromUtf8(WorkAreaFullWords(workFolder)) + std::u16string(joblog::kReasonEnd),
                       kLogRed);
        return;
    }
    // The only kinds that reach this line are ReadInput and WriteEntry; anything other than
    // ReadInput is told as a write failure.
    message += failure.kind == Kind::ReadInput ? joblog::kCouldNotBeRead : joblog::kCouldNotBeWritten;
    ReasonLine(log, path, message, failure.error);
}

// The red lines after a repaired file's green one, one per kind of loss.
void LogLosses(IJobLog& log, std::u16string_view path, const FileLosses& losses)
{
    // The stopped line comes first, before any line about the body or the parts.
    if (losses.stopped)
        AppendFileLine(log, path, joblog::kExtractionStopped, kLogRed);
    const KindUnitWords words = UnitWordsOf(losses.kind);
    // A lost body and kept units are told as alternatives: when the body is lost, unitsKept is
    // never looked at.
    if (losses.bodyLost) {
        AppendFileLine(log, path,
                       std::u16string(joblog::kUnitsLostStart) + Ascii(words.units) +
                           std::u16string(joblog::kUnitsLostMiddle) + Ascii(words.emptyUnit) +
                           std::u16string(joblog::kLineEnd),
                       kLogRed);
        // Singular and plural each take their own start, middle and end texts, and their own
        // placed words. For example, 1 uses placedOn, while 3 gives " 3" followed by the plural
        // texts and placedOnAll. The line is black because it tells what was put back.
        if (losses.picturesPlaced != 0) {
            const bool one = losses.picturesPlaced == 1;
            AppendFileLine(log, path,
                           u" " + Number(losses.picturesPlaced) +
                               std::u16string(one ? joblog::kPicturePlacedStart : joblog::kPicturesPlacedStart) +
                               Ascii(words.units) +
                               std::u16string(one ? joblog::kPicturePlacedMiddle : joblog::kPicturesPlacedMiddle) +
                               Ascii(one ? words.placedOn : words.placedOnAll) +
                               std::u16string(one ? joblog::kPicturePlacedEnd : joblog::kPicturesPlacedEnd),
                           kLogBlack);
        }
    } else if (losses.unitsKept != 0) {
        // Chooses between unit and units by the count: 1 gives " 1 " plus unit, and 4 gives " 4 "
        // plus units, each followed by kUnitsKept.
        AppendFileLine(log, path,
                       u" " + Number(losses.unitsKept) + u" " +
                           Ascii(losses.unitsKept == 1 ? words.unit : words.units) + std::u16string(joblog::kUnitsKept),
                       kLogRed);
    }
    // These four lines always come in this order, and each one is left out when its list is empty.
    NamesLine(log, path, joblog::kPartsLost, losses.partsLost);
    NamesLine(log, path, joblog::kChecksumMismatch, losses.checksumMismatches);
    NamesLine(log, path, joblog::kPartsRemoved, losses.partsRemoved);
    NamesLine(log, path, joblog::kPicturesReplaced, losses.picturesReplaced);
}

// One line per mended XML part, with its first mends; then the files renamed.
void LogMends(IJobLog& log, std::u16string_view path, const FileReport& report, const FileLosses& losses)
{
    // The k-th part with Mended status is paired with partsMended[k]. Parts with any other status
    // are skipped and do not use up an index. Once partsMended runs out, the remaining mended
    // parts get no line.
    std::size_t mended = 0;
    for (const MendedPart& part : report.xmlParts) {
        if (part.status != XmlMendStatus::Mended || mended >= losses.partsMended.size())
            continue;
        const FileLosses::MendedXml& words = losses.partsMended[mended++];
        std::u16string line = u" " + platform::FromUtf8(MendedPartWords(words)) + std::u16string(joblog::kMendsStart);
        // Shows the first kNamesShown mends, each as its place, ": " and its words, separated by
        // kMendsBetween.
        for (std::size_t i = 0; i < part.mends.size() && i < kNamesShown; ++i) {
            if (i != 0)
                line += joblog::kMendsBetween;
            line += platform::FromUtf8(XmlMendPlace(part.mends[i]) + ": " + XmlMendWords(part.mends[i]));
        }
        if (part.mends.size() > kNamesShown)
            line += std::u16string(joblog::kMoreEntries) + Number(part.mends.size() - kNamesShown) +
                    std::u16string(joblog::kMoreEntriesEnd);
        // The mend places and words can carry characters below U+0020. Each of them anywhere in
        // the line becomes U+FFFD, so the entry stays on one log line.
        for (char16_t& c : line) {
            if (c < 0x20)
                c = u'\uFFFD';
        }
        // The line is red when mending took characters or attributes away, and black when nothing
        // was taken.
        const bool taken = words.taken.characters != 0 || words.taken.attributes != 0;
        AppendFileLine(log, path, line + std::u16string(joblog::kReasonEnd), taken ? kLogRed : kLogBlack);
    }
    if (report.renamed.empty())
        return;
    std::u16string names;
    // Each renaming is shown as its old name, kRenamedTo and its new name. Only the first
    // kNamesShown are shown, and the rest are counted in the same way as in NameList.
    for (std::size_t i = 0; i < report.renamed.size() && i < kNamesShown; ++i) {
        if (i != 0)
            names += u", ";
        names += LogName(report.renamed[i].from) + std::u16string(joblog::kRenamedTo) + LogName(report.renamed[i].to);
    }
    if (report.renamed.size() > kNamesShown)
        names += std::u16string(joblog::kMoreEntries) + Number(report.renamed.size() - kNamesShown) +
                 std::u16string(joblog::kMoreEntriesEnd);
    AppendFileLine(log, path, std::u16string(joblog::kRenamed) + names + std::u16string(joblog::kReasonEnd), kLogBlack);
}

} // namespace

// EntryNameText turns the raw name bytes into text. Afterwards every C0 control character and DEL
// (0x7F) is replaced with U+FFFD.
std::u16string LogName(std::string_view nameBytes)
{
    std::u16string text = EntryNameText(nameBytes);
    for (char16_t& c : text) {
        if (c < 0x20 || c == 0x7F)
            c = u'\uFFFD';
    }
    return text;
}

void LogSeparator(IJobLog& log)
{
    log.AppendLog(joblog::Separator(), kLogBlack);
}

void LogInputOpened(IJobLog& log, std::u16string_view path)
{
    AppendFileLine(log, path, joblog::kFileIsOpen, kLogBlack);
}

// The end of the scan is told as two black lines: the file is extracted, then the file is closed.
void LogScanFinished(IJobLog& log, std::u16string_view path)
{
    AppendFileLine(log, path, joblog::kFileIsExtracted, kLogBlack);
    AppendFileLine(log, path, joblog::kFileIsClosed, kLogBlack);
}

// When the input could not be opened, the file gets only the failure line. No separator follows
// it, and no verdict line.
void LogRepairOutcome(IJobLog& log, std::u16string_view path, const FileReport& report, const FileOutcome& outcome)
{
    if (outcome.failure == FailureKind::OpenInput) {
        AppendFileLine(log, path, joblog::kExtractionFailed, kLogRed);
        return;
    }
    switch (outcome.verdict) {
    // Nothing salvaged names the document by its kind's word, then closes the block as not
    // repaired.
    case FileVerdict::NothingSalvaged:
        AppendFileLine(log, path,
                       std::u16string(joblog::kNothingSalvaged) + Ascii(UnitWordsOf(outcome.losses.kind).document) +
                           std::u16string(joblog::kLineEnd),
                       kLogBlack);
        NotRepaired(log, path);
        return;
    case FileVerdict::NotRepaired:
    case FileVerdict::NotSaved:
        // Writes one line for each failure in the report, in report order, before the block closes
        // as not repaired.
        for (const LocalFailure& failure : report.failures)
            LogFailure(log, path, failure, report.workFolder);
        NotRepaired(log, path);
        return;
    case FileVerdict::Repaired:
    case FileVerdict::RepairedWithLosses: break;
    }
    // Both repaired verdicts go on to here and write the same lines in this order: preview, green
    // repaired, losses, mends, separator. With no losses, LogLosses and LogMends may add nothing.
    AppendFileLine(log, path, joblog::kPreviewAvailable, kLogBlack);
    AppendFileLine(log, path, joblog::kRepaired, kLogGreen);
    LogLosses(log, path, outcome.losses);
    LogMends(log, path, report, outcome.losses);
    LogSeparator(log);
}

// The file was not reached before the stop, so it is closed as not repaired.
void LogRepairStopped(IJobLog& log, std::u16string_view path)
{
    AppendFileLine(log, path, joblog::kRepairStopped, kLogBlack);
    NotRepaired(log, path);
}

void LogNoWorkRoot(IJobLog& log, std::u16string_view path, int error)
{
    ReasonLine(log, path, joblog::kNoWorkRoot, error);
    NotRepaired(log, path);
}

// Ends the whole repair job with its closing line followed by a rule; it is not tied to any file.
void LogRepairCompleted(IJobLog& log)
{
    log.AppendLog(joblog::kRepairCompleted, kLogBlack);
    log.AppendLog(joblog::Rule(), kLogBlack);
}

void LogSaveStarts(IJobLog& log, std::u16string_view path)
{
    AppendFileLine(log, path, joblog::kSavingStarts, kLogBlack);
}

// Writes the refused entries first. Then, only when media was wanted, the media folder lines. Then
// the container's outcome.
void LogSaveReport(IJobLog& log, std::u16string_view path, const SaveReport& report)
{
    // Each entry left out of the container gets its own red line, with the left-out words for its
    // error in parentheses.
    for (const LeftOutEntry& refused : report.leftOut) {
        AppendFileLine(log, path,
                       std::u16string(joblog::kEntryLeftOut) + LogName(refused.name) + u" (" +
                           platform::FromUtf8(LeftOutWords(refused.error)) + u")" + std::u16string(joblog::kReasonEnd),
                       kLogRed);
    }
    const MediaReport& media = report.media;
    if (media.wanted) {
        // If the media folder is unusable, that one reason line replaces the per-picture failures
        // and the done lines.
        if (media.folderError != 0) {
            ReasonLine(log, path,
                       std::u16string(joblog::kMediaFolderUnusable) + platform::FromPath(media.folder) + u": ",
                       media.folderError);
        } else {
            for (const MediaReport::Failure& failure : media.failures)
                ReasonLine(log, path, std::u16string(joblog::kPictureNotCopied) + LogName(failure.name) + u": ",
                           failure.error);
            // An emptied media folder says there was no media content. The folder's path is told
            // only when it was renamed or shortened.
            if (media.removedEmpty) {
                AppendFileLine(log, path, joblog::kNoMediaContent, kLogBlack);
            } else {
                AppendFileLine(log, path, joblog::kMediaDone, kLogBlack);
                if (report.renamed || media.shortened)
                    AppendFileLine(log, path,
                                   std::u16string(joblog::kMediaSavedIn) + platform::FromPath(media.folder) +
                                       std::u16string(joblog::kReasonEnd),
                                   kLogBlack);
            }
        }
    }
    // When the existing container was kept, the report ends here: no written check and no green
    // saving-done line.
    if (report.keptExisting) {
        AppendFileLine(log, path,
                       std::u16string(joblog::kContainerKept) + platform::FromPath(report.container) +
                           std::u16string(joblog::kReasonEnd),
                       kLogBlack);
        return;
    }
    // A container that was not written gets its reason line and a red saving-failed line, and
    // never the green one.
    if (!report.written) {
        ReasonLine(log, path, joblog::kContainerNotWritten, report.error);
        AppendFileLine(log, path, joblog::kSavingFailed, kLogRed);
        return;
    }
    // The container's path is shown only when it differs from the expected one. Shortened takes
    // precedence over renamed in choosing the words.
    if (report.renamed || report.shortened)
        AppendFileLine(log, path,
                       std::u16string(report.shortened ? joblog::kSavedAsShorter : joblog::kSavedAs) +
                           platform::FromPath(report.container) + std::u16string(joblog::kReasonEnd),
                       kLogBlack);
    AppendFileLine(log, path, joblog::kSavingDone, kLogGreen);
}

void LogNotRepairedCannotSave(IJobLog& log, std::u16string_view path)
{
    AppendFileLine(log, path, joblog::kNotRepairedCannotSave, kLogRed);
}

// A stopped save ends with a separator, unlike LogSaveReport, which leaves the separator to its
// caller.
void LogSaveStopped(IJobLog& log, std::u16string_view path)
{
    AppendFileLine(log, path, joblog::kSaveStopped, kLogBlack);
    AppendFileLine(log, path, joblog::kNotSaved, kLogRed);
    LogSeparator(log);
}

void LogSaveCompleted(IJobLog& log)
{
    log.AppendLog(joblog::kSaveCompleted, kLogBlack);
    log.AppendLog(joblog::Rule(), kLogBlack);
}
