// The repair job: the window-thread start, the worker that salvages every listed
// file and tells the window what each salvage did, and Stop.
#include "jobs/RepairJob.h"

#include "engine/ReportLog.h"
#include "engine/Salvage.h"
#include "engine/SalvageOutcome.h"
#include "engine/WorkArea.h"
#include "jobs/WorkAreaClearing.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <cerrno>
#include <string>

namespace {

// The constant is also used as the save job's hint prefix pattern: bold range {19, 30} set with it
// covers "odp file(s)", characters 19 to 29, leaving the dot at 18 plain.
constexpr std::u16string_view kHintRepairing = u"Please wait while .odp file(s) are Repairing....";
constexpr std::u16string_view kHintRepaired =
    u"Click item in the list to see the preview in right side.\nClick Browse folder to select destination path.\n"
    u"Click Save.... to save .odp file(s)";
constexpr std::u16string_view kStopQuestion = u"Are you sure to stop the running process?";

// Marks rows `from` up to `count` as stopped; for example, from 2 and count 5 gives rows 2, 3 and
// 4. Each gets its log block and the not-repaired image with mark 0, so a later Save refuses it as
// not repaired.
void StopHandling(IJobUi& view, int from, int count)
{
    // Every stopped file shows the same row, so it is built once, outside the loop.
    const FileRow stopped = RowOf(StoppedOutcome());
    for (int j = from; j < count; ++j) {
        const std::u16string path = view.FilePath(j);
        LogLines lines;
        LogRepairStopped(lines, path);
        // A file's lines cross to the window as one block, one blocking trip, before its row
        // changes.
        lines.HandTo(view);
        view.SetRow(j, stopped);
    }
}

void RepairFile(const JobThreadParams& params, int row, const std::u16string& path)
{
    IJobUi& view = *params.view;
    LogLines lines;
    // The progress sink writes its "file is open" and scan lines into the same `lines` as the
    // outcome, so the whole block is handed over together below.
    FileBarProgress progress(view, lines, path);
    const FileReport report = SalvageFile(platform::ToPath(path), WorkFolderOf(params.workRoot, path, row),
                                          RunningFlagStop(*params.jobRunning), progress);
    const FileOutcome outcome = OutcomeOf(report);
    // Only a file that could not be opened also gets a message box; it blocks this worker until
    // answered. The path is escaped because the box reads markup, where "<br>" breaks the line.
    if (outcome.failure == FailureKind::OpenInput)
        view.Message(platform::EscapeMarkup(path) + u"<br>" + platform::FromUtf8(OpenErrorWords(report.openError)),
                     kStyleInfoOk);
    LogRepairOutcome(lines, path, report, outcome);
    lines.HandTo(view);
    view.SetRow(row, RowOf(outcome));
}

// Without a work root nothing can be repaired; each file says so.
void RefuseAll(IJobUi& view, int count, int error)
{
    // Built once; every file gets the same refused row.
    const FileRow refused = RowOf(NoWorkRootOutcome(error));
    for (int i = 0; i < count; ++i) {
        const std::u16string path = view.FilePath(i);
        LogLines lines;
        LogNoWorkRoot(lines, path, error);
        lines.HandTo(view);
        view.SetRow(i, refused);
        // The total bar still moves per file, so a refused run also ends at count.
        view.SetProgressPos(ProgressBar::Total, i + 1);
    }
}

// The work root, created when missing; 0 or the reason it cannot be had.
int PrepareWorkRoot(const std::filesystem::path& root)
{
    // An empty root is the window's default one that could not be had: ask again for the reason.
    if (root.empty()) {
        // The retry only fetches the reason; even if it succeeds now, this run has no root and
        // refuses with ENOENT.
        std::filesystem::path retried;
        const int rc = DefaultWorkRoot(retried);
        return rc != 0 ? rc : ENOENT;
    }
    const int rc = platform::CreateFolder(root);
    // An existing folder counts as prepared; any other error refuses every file.
    return rc == EEXIST ? 0 : rc;
}

void RepairAll(const JobThreadParams& params, int count)
{
    IJobUi& view = *params.view;
    const int rootError = PrepareWorkRoot(params.workRoot);
    // The bars are set up before the root error is acted on, so a refused run shows its total bar
    // too.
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
        // The flag is read before each file. Once it is cleared, this file and all after it get
        // the stopped row; for example, with 4 files and Stop during file 1, rows 2 and 3 are
        // stopped.
        if (!JobRunning(params)) {
            StopHandling(view, i, count);
            break;
        }
        RepairFile(params, i, path);
        view.SetProgressPos(ProgressBar::Total, i + 1);
    }
}

void EndRepairJob(const JobThreadParams& params, int count)
{
    IJobUi& view = *params.view;
    // The bar is set to count even when a stop or an exception ended the loop early.
    view.SetProgressPos(ProgressBar::Total, count);
    view.SetPreviewState(kPreviewSelectFile);
    LogRepairCompleted(view);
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
    // Until this store, StartSaveJob refuses a Save with its busy message, although the Save
    // control is already enabled above.
    params.jobRunning->store(false);
    view.ShowProgressRows(false, false);
}

} // namespace

FileRow RowOf(const FileOutcome& outcome)
{
    const std::u16string description = platform::FromUtf8(outcome.sentence);
    // Mark 1 is what SaveAll checks before packing a row's work folder.
    if (outcome.Salvaged())
        return FileRow{RowImageRepaired, 1, description};
    // A file the job stopped before it reached keeps the repair mark; one that
    // failed is plain again, as its work folder of an earlier run is gone.
    return FileRow{outcome.failure == FailureKind::Stopped ? RowImageNotRepaired : RowImagePlain, 0, description};
}

// The path is copied into an owned string, so the caller's view need not outlive this sink.
FileBarProgress::FileBarProgress(IJobUi& view, IJobLog& lines, std::u16string_view path)
    : m_view(view)
    , m_lines(lines)
    , m_path(path)
{
}

void FileBarProgress::InputOpened()
{
    LogInputOpened(m_lines, m_path);
}

void FileBarProgress::ScanFinished()
{
    LogScanFinished(m_lines, m_path);
}

void FileBarProgress::EntriesStarted(std::size_t count)
{
    m_view.RestartEstimate(ProgressBar::File);
    // The entry count becomes the per-file bar's range; a count above INT_MAX does not fit the
    // cast.
    m_view.SetProgressRange(ProgressBar::File, 0, static_cast<int>(count));
}

void FileBarProgress::EntriesDone(std::size_t done)
{
    m_view.SetProgressPos(ProgressBar::File, static_cast<int>(done));
}

void StartRepairJob(IJobUi& view, const JobThreadParams& params)
{
    // The work area is cleared only when the root already is a folder, and before any other
    // change.
    if (!params.workRoot.empty() && platform::KindOf(params.workRoot) == platform::PathKind::Folder)
        ClearWorkArea(view, params.workRoot);
    view.SetHint(kHintRepairing, {{19, 30}});
    view.SetMenuFlag(MenuFlag::RepairAllowed, false);
    view.EnableControl(JobControl::RepairFiles, false);
    view.EnableControl(JobControl::RemoveFiles, false);
    view.EnableControl(JobControl::Stop, true);
    view.ShowControl(JobControl::Stop, true);
    view.EnableControl(JobControl::SelectFiles, false);
    view.SetMenuFlag(MenuFlag::SelectAllowed, false);
    // Set on the window thread, before the caller starts the worker; RepairAll reads it before
    // each file.
    params.jobRunning->store(true);
    view.SetPreviewState(kPreviewRepairing);
    view.ClearLog();
    view.SetProgressPos(ProgressBar::File, 0);
    view.SetProgressPos(ProgressBar::Total, 0);
}

// Takes params by value, so the worker owns its copy of workRoot. If FileCount throws, count stays
// 0 and the ending sets the bar to 0.
int RepairJobProc(JobThreadParams params)
{
    // Nothing may escape the worker: an escaped exception would end the process.
    int count = 0;
    try {
        count = params.view->FileCount();
        RepairAll(params, count);
    } catch (...) {
    }
    try {
        EndRepairJob(params, count);
    } catch (...) {
        // Even when ending fails, the flag is cleared, so a later job can start.
        params.jobRunning->store(false);
    }
    try {
        params.view->JobFinished();
    } catch (...) {
    }
    return 1;
}

bool StopJob(IJobUi& view, std::atomic<bool>& jobRunning)
{
    // Only Yes stops; No or closing the box leaves the job running. The worker notices the cleared
    // flag at its next check.
    if (view.Message(kStopQuestion, kStyleQuestionYesNo) != kAnswerYes)
        return false;
    view.EnableControl(JobControl::Stop, false);
    jobRunning.store(false);
    return true;
}
