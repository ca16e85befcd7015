// The repair job: the window-thread start, the worker that scans, extracts,
// marks and logs every listed file, and Stop.
#include "engine/RepairJob.h"

#include "engine/EntryExtraction.h"
#include "engine/JobLog.h"
#include "engine/SalvageScanner.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <cerrno>
#include <string>

namespace {

constexpr std::u16string_view kHintRepairing = u"Please wait while .odp file(s) are Repairing....";
constexpr std::u16string_view kHintRepaired =
    u"Click item in the list to see the preview in right side.\nClick Browse folder to select destination path.\n"
    u"Click Save.... to save .odp file(s)";
constexpr std::u16string_view kStopQuestion = u"Are you sure to stop the running process?";

void StopHandling(IJobUi& view, int from, int count)
{
    // Closes out each row from from to count - 1 that the loop had not reached when Stop was seen:
    // not-repaired image, a stopped line, a red not-repaired line, and its repaired mark cleared.
    for (int j = from; j < count; ++j) {
        const std::u16string path = view.FilePath(j);
        view.SetFileRow(j, RowImageNotRepaired);
        AppendFileLine(view, path, joblog::kRepairStopped, kLogBlack);
        AppendFileLine(view, path, joblog::kNotRepaired, kLogRed);
        view.AppendLog(joblog::Separator(), kLogBlack);
        view.SetRepairedMark(j, 0);
    }
}

// Marks a file that was not repaired: its row is plain again (any work folder of
// an earlier run is gone) and the block ends in red.
void NotRepaired(IJobUi& view, int row, const std::u16string& path)
{
    AppendFileLine(view, path, joblog::kNotRepaired, kLogRed);
    view.AppendLog(joblog::Separator(), kLogBlack);
    view.SetFileRow(row, RowImagePlain);
    view.SetRepairedMark(row, 0);
}

void AppendReasonLine(IJobUi& view, const std::u16string& path, std::u16string_view message, int error)
{
    // The line is message, then the system's text for error, then kReasonEnd, all in red.
    AppendFileLine(view, path,
                   std::u16string(message) + platform::FromUtf8(platform::ErrorText(error)) +
                       std::u16string(joblog::kReasonEnd),
                   kLogRed);
}

// The red lines after a repaired file's account that say what it lacks.
void AppendLosses(IJobUi& view, const std::u16string& path, const ExtractionReport& report, bool scanStopped)
{
    // A stop during the scan and a stop during extraction give the same line.
    if (report.stopped || scanStopped)
        AppendFileLine(view, path, joblog::kExtractionStopped, kLogRed);
    if (report.entriesFailedIo != 0 || report.entriesDroppedForSpace != 0)
        AppendFileLine(view, path, joblog::kEntriesNotWritten, kLogRed);
    // Without content.xml the slides are reported lost; with a partial one, the count kept, with
    // singular or plural wording, for example " 3" then kSlidesKept.
    if (!report.contentXmlSalvaged)
        AppendFileLine(view, path, joblog::kSlidesLost, kLogRed);
    else if (report.content == ContentState::Partial)
        AppendFileLine(view, path,
                       u" " + platform::FromUtf8(std::to_string(report.contentSlides)) +
                           std::u16string(report.contentSlides == 1 ? joblog::kSlideKept : joblog::kSlidesKept),
                       kLogRed);
    if (report.checksumMismatches != 0) {
        std::u16string names;
        for (const std::string& bytes : report.mismatchedNames) {
            if (!names.empty())
                names += u", ";
            std::u16string name = EntryNameText(bytes);
            // Control characters in a stored name become U+FFFD so a damaged name stays on its one
            // log line.
            for (char16_t& c : name) {
                if (c < 0x20 || c == 0x7F)
                    c = u'\uFFFD';
            }
            names += name;
        }
        // Not every name is kept: with 5 mismatches and 3 names the list ends with kMoreEntries,
        // "2" and kMoreEntriesEnd; the guard keeps the unsigned subtraction from wrapping.
        if (report.checksumMismatches > report.mismatchedNames.size())
            names += std::u16string(joblog::kMoreEntries) +
                     platform::FromUtf8(std::to_string(report.checksumMismatches - report.mismatchedNames.size())) +
                     std::u16string(joblog::kMoreEntriesEnd);
        AppendFileLine(view, path,
                       std::u16string(joblog::kChecksumMismatch) + names + std::u16string(joblog::kReasonEnd), kLogRed);
    }
}

void RepairFile(const JobThreadParams& params, const std::filesystem::path& root, int row, const std::u16string& path)
{
    IJobUi& view = *params.view;
    platform::FileHandle input;
    ScanSummary scan;
    // The scan fills input and scan; when it fails nothing is extracted.
    if (!ScanForEntries(view, path, params, input, &scan)) {
        AppendFileLine(view, path, joblog::kExtractionFailed, kLogBlack);
        // Its work folder from an earlier run is gone: the row is plain again.
        view.SetFileRow(row, RowImagePlain);
        view.SetRepairedMark(row, 0);
        return;
    }
    // A scan cut short by Stop has not seen the file; what it found is kept.
    const bool scanStopped = !JobRunning(params);
    // A stopped scan with no local headers still goes on to extraction, so whatever it found is
    // written.
    if (scan.localHeaders == 0 && !scanStopped) {
        AppendFileLine(view, path, joblog::kNothingSalvaged, kLogBlack);
        NotRepaired(view, row, path);
        return;
    }
    platform::FileHandle workFolder;
    // A nonzero result is an error code, shown in the reason line.
    if (const int rc = CreateWorkFolder(WorkFolderOf(root, path, row), workFolder)) {
        AppendReasonLine(view, path, joblog::kWorkFolderFailed, rc);
        NotRepaired(view, row, path);
        return;
    }
    // Entries are written through the open folder handle, reading from the input the scan left
    // open.
    const ExtractionReport report =
        ExtractEntries(view, PathThroughHandle(workFolder), input.Fd(), path, params, scan.unsizedContent);
    (void)input.Close();
    // Any file reaching this point is marked repaired even if it lost entries, slides or
    // checksums; AppendLosses adds those in red before the separator.
    view.SetFileRow(row, RowImageRepaired);
    AppendFileLine(view, path, joblog::kPreviewAvailable, kLogBlack);
    AppendFileLine(view, path, joblog::kRepaired, kLogGreen);
    AppendLosses(view, path, report, scanStopped);
    view.AppendLog(joblog::Separator(), kLogBlack);
    view.SetRepairedMark(row, 1);
}

// Without a work root nothing can be repaired; each file says so.
void RefuseAll(IJobUi& view, int count, int error)
{
    for (int i = 0; i < count; ++i) {
        const std::u16string path = view.FilePath(i);
        AppendReasonLine(view, path, joblog::kNoWorkRoot, error);
        NotRepaired(view, i, path);
        // Progress still advances per file, so the bar ends full.
        view.SetProgressPos(ProgressBar::Total, i + 1);
    }
}

// The work root, created when missing; 0 or the reason it cannot be had.
int PrepareWorkRoot(std::filesystem::path& root)
{
    if (const int rc = GetWorkRoot(root))
        return rc;
    const int rc = platform::CreateFolder(root);
    // A work root that exists already is not an error.
    return rc == EEXIST ? 0 : rc;
}

void RepairAll(const JobThreadParams& params, int count)
{
    IJobUi& view = *params.view;
    std::filesystem::path root;
    const int rootError = PrepareWorkRoot(root);
    // Progress is set up before the work root check so that RefuseAll can advance the same bar.
    view.ShowProgressRows(true, true);
    view.RestartEstimate(ProgressBar::Total);
    view.SetProgressRange(ProgressBar::Total, 0, count);
    view.SetProgressPos(ProgressBar::Total, 0);
    if (rootError != 0) {
        RefuseAll(view, count, rootError);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::u16string path = view.FilePath(i);
        // Entries are cleared before the stop check, so the list starts empty for each file.
        view.ClearEntries();
        // Checked before each file: on Stop, this row and all later ones are closed out by
        // StopHandling.
        if (!JobRunning(params)) {
            StopHandling(view, i, count);
            break;
        }
        RepairFile(params, root, i, path);
        view.SetProgressPos(ProgressBar::Total, i + 1);
    }
}

void EndRepairJob(const JobThreadParams& params, int count)
{
    IJobUi& view = *params.view;
    // Fills the bar even after Stop or RefuseAll.
    view.SetProgressPos(ProgressBar::Total, count);
    view.SetPreviewState(kPreviewSelectFile);
    view.AppendLog(joblog::kRepairCompleted, kLogBlack);
    view.AppendLog(joblog::Rule(), kLogBlack);
    view.EnableControl(JobControl::SelectFiles, true);
    view.SetMenuFlag(MenuFlag::SelectAllowed, true);
    view.ShowControl(JobControl::Stop, false);
    view.SetMenuFlag(MenuFlag::SaveAllowed, true);
    view.EnableControl(JobControl::Browse, true);
    view.EnableControl(JobControl::Save, true);
    view.EnableControl(JobControl::ExtractMedia, true);
    view.EnableControl(JobControl::DestinationEdit, true);
    view.SetMenuFlag(MenuFlag::RepairAllowed, true);
    view.EnableControl(JobControl::RepairFiles, true);
    view.EnableControl(JobControl::RemoveFiles, true);
    view.SetHint(kHintRepaired, {{6, 22}, {62, 76}, {110, 118}, {127, 132}});
    // The running flag is cleared only after the controls and menus are restored.
    params.jobRunning->store(false);
    view.ShowProgressRows(false, false);
}

} // namespace

void StartRepairJob(IJobUi& view, const JobThreadParams& params)
{
    const std::filesystem::path root = GetWorkRoot();
    // A work area from an earlier run is cleared only when the work root exists as a folder.
    if (!root.empty() && platform::KindOf(root) == platform::PathKind::Folder)
        ClearWorkArea(view);
    view.SetHint(kHintRepairing, {{19, 30}});
    view.SetMenuFlag(MenuFlag::RepairAllowed, false);
    view.EnableControl(JobControl::RepairFiles, false);
    view.EnableControl(JobControl::RemoveFiles, false);
    view.EnableControl(JobControl::Stop, true);
    view.ShowControl(JobControl::Stop, true);
    view.EnableControl(JobControl::SelectFiles, false);
    view.SetMenuFlag(MenuFlag::SelectAllowed, false);
    // RepairAll checks this flag before each file and RepairFile right after the scan; StopJob and
    // EndRepairJob clear it.
    params.jobRunning->store(true);
    view.SetPreviewState(kPreviewRepairing);
    view.ClearLog();
    view.SetProgressPos(ProgressBar::File, 0);
    view.SetProgressPos(ProgressBar::Total, 0);
}

int RepairJobProc(JobThreadParams params)
{
    // Nothing may escape the worker: an escaped exception would end the process.
    int count = 0;
    try {
        // If FileCount throws, count stays 0 and EndRepairJob still runs.
        count = params.view->FileCount();
        RepairAll(params, count);
    } catch (...) {
    }
    try {
        EndRepairJob(params, count);
    } catch (...) {
        // If ending the job throws, the running flag is still cleared.
        params.jobRunning->store(false);
    }
    try {
        // Called whatever happened before, and the worker returns 1 in every case.
        params.view->JobFinished();
    } catch (...) {
    }
    return 1;
}

bool StopJob(IJobUi& view, std::atomic<bool>& jobRunning)
{
    // Any answer but Yes leaves the job running and returns false.
    if (view.Message(kStopQuestion, kStyleQuestionYesNo) != kAnswerYes)
        return false;
    view.EnableControl(JobControl::Stop, false);
    // The worker sees this at its next check: before the next file, or right after the current
    // file's scan.
    jobRunning.store(false);
    return true;
}
