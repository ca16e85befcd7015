// The save job: the worker that packs every repaired file of the list and tells
// the window what each save did.
#include "jobs/SaveJob.h"

#include "engine/ReportLog.h"
#include "engine/SaveContainer.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <atomic>
#include <string>
#include <system_error>

namespace {

constexpr std::u16string_view kBusyMessage = u"Please stop the running process before saving the file(s).";
constexpr std::u16string_view kInvalidFolder = u"Please select a valid folder path.";
constexpr std::u16string_view kHintSaving = u"Please wait while .odp file(s) are saving....";
constexpr std::u16string_view kHintSaved = u"Saving of .odp file(s) completed....\n Click exit to end the application "
                                           u"or \nSelect new .odp file(s) to repair....";

// The four save inputs move together: off while saving, back on at the end.
void SetSavingControls(IJobUi& view, bool on)
{
    view.EnableControl(JobControl::Browse, on);
    view.EnableControl(JobControl::Save, on);
    view.EnableControl(JobControl::ExtractMedia, on);
    view.EnableControl(JobControl::DestinationEdit, on);
}

void SetListControls(IJobUi& view, bool on)
{
    view.EnableControl(JobControl::SelectFiles, on);
    view.EnableControl(JobControl::RepairFiles, on);
    view.EnableControl(JobControl::RemoveFiles, on);
}

// How the files of one job went.
struct SaveTally
{
    int saved = 0;
    int notSaved = 0;
};

// The remaining rows lose mark 1, so a later Save treats them as not repaired. Unlike rows handled
// in SaveAll, they get no separator line and no bar step.
void StopHandling(IJobUi& view, int from, int count, SaveTally& tally)
{
    for (int j = from; j < count; ++j) {
        LogLines lines;
        LogSaveStopped(lines, view.FilePath(j));
        lines.HandTo(view);
        view.SetRepairedMark(j, 0);
        ++tally.notSaved;
    }
}

void SaveAll(const JobThreadParams& params, const std::filesystem::path& destination, int count, SaveTally& tally)
{
    IJobUi& view = *params.view;
    // One SavedNames serves every save of this job.
    SavedNames names;
    PrepareDestination(destination);
    // Read once, so changing the switch mid-job has no effect.
    const bool media = view.ReadMediaSwitch();
    for (int i = 0; i < count; ++i) {
        const std::u16string path = view.FilePath(i);
        // The file's lines after its start line go over at once.
        LogLines lines;
        // A row without mark 1 is refused without checking the flag, so a stop is noticed only at
        // the next repaired row. For example, with marks 1, 0, 1 and Stop during row 0, row 1 is
        // logged as not repaired and row 2 starts the stop handling.
        if (view.RepairedMark(i) != 1) {
            LogNotRepairedCannotSave(lines, path);
            ++tally.notSaved;
        } else if (!JobRunning(params)) {
            StopHandling(view, i, count, tally);
            // Returning here skips the bar steps of the remaining rows; EndSaveJob then sets the
            // bar to count.
            return;
        } else {
            // Told before the save begins: while it runs, nothing else shows which file it is.
            LogSaveStarts(view, path);
            // The work folder is found as the repair job found it, by path and row index, so rows
            // must keep their order between the two jobs.
            const SaveReport report = SaveWorkFolder(SaveRequest{WorkFolderOf(params.workRoot, path, i), destination,
                                                                 platform::ToPath(FileNameOf(path)).native(), media},
                                                     names);
            LogSaveReport(lines, path, report);
            ++(report.written ? tally.saved : tally.notSaved);
        }
        LogSeparator(lines);
        lines.HandTo(view);
        view.SetProgressPos(ProgressBar::Total, i + 1);
    }
}

// The job-running flag is already set: StartSaveJob sets it before the worker starts.
void BeginSaveJob(const JobThreadParams& params)
{
    IJobUi& view = *params.view;
    view.SetProgressPos(ProgressBar::File, 0);
    view.SetProgressPos(ProgressBar::Total, 0);
    view.SetMenuFlag(MenuFlag::SaveAllowed, false);
    SetSavingControls(view, false);
    view.ClearLog();
    view.SetMenuFlag(MenuFlag::SelectAllowed, false);
    view.SetMenuFlag(MenuFlag::RepairAllowed, false);
    SetListControls(view, false);
    view.SetHint(kHintSaving, {{19, 30}});
    view.EnableControl(JobControl::Stop, true);
    view.ShowControl(JobControl::Stop, true);
}

// What the notice says: where the files went, and how many did not get there.
std::u16string CompletionText(const SaveTally& tally, const std::u16string& destination)
{
    const std::u16string location = u"Saved file(s) location is:<br><a href='" + platform::EscapeMarkup(destination) +
                                    u"'>" + platform::EscapeMarkup(destination) + u"</a>";
    if (tally.notSaved == 0)
        return u"File(s) saving process has been completed." + location;
    const std::u16string notSaved = platform::FromUtf8(std::to_string(tally.notSaved));
    if (tally.saved == 0)
        return u"File(s) saving process has been completed, but no file could be saved.<br>The log says why.";
    return u"File(s) saving process has been completed, but " + notSaved +
           u" file(s) could not be saved; the log says why." + location;
}

void EndSaveJob(const JobThreadParams& params, int count, const std::u16string& enteredDestination,
                const SaveTally& tally)
{
    IJobUi& view = *params.view;
    view.SetProgressPos(ProgressBar::Total, count);
    LogSaveCompleted(view);
    view.SetHint(kHintSaved, {{11, 22}});
    view.ShowControl(JobControl::Stop, false);
    view.SetMenuFlag(MenuFlag::SaveAllowed, true);
    SetSavingControls(view, true);
    view.SetMenuFlag(MenuFlag::SelectAllowed, true);
    view.SetMenuFlag(MenuFlag::RepairAllowed, true);
    SetListControls(view, true);
    view.ShowProgressRows(false, false);
    // The flag is cleared after every control is back on, and before the completion notice.
    params.jobRunning->store(false);
    view.CompletionNotice(CompletionText(tally, enteredDestination),
                          tally.notSaved == 0 ? kStyleInfoOk : kStyleWarningOk);
}

} // namespace

bool StartSaveJob(IJobUi& view, const JobThreadParams& params)
{
    // Set here, on the window thread, so that neither a second Save nor a quit
    // can slip in before the worker runs.
    bool idle = false;
    // Only false-to-true succeeds, so a running repair or save refuses this Save. RunSaveJob
    // clears the flag again if the destination is refused.
    if (!params.jobRunning->compare_exchange_strong(idle, true)) {
        view.Message(kBusyMessage, kStyleInfoOk);
        return false;
    }
    return true;
}

namespace {

// The job proper; false when the destination was refused.
bool RunSaveJob(const JobThreadParams& params)
{
    IJobUi& view = *params.view;
    int count = 0;
    std::u16string entered;
    SaveTally tally;
    try {
        const DestinationText destination = view.ReadDestination();
        // While the prompt shows, the edit's text is not a path, so it counts as empty.
        entered = destination.promptShowing ? std::u16string() : destination.text;
        std::error_code ec;
        const std::filesystem::path folder = platform::ToPath(entered);
        // The error_code form makes an unreadable path count as not a folder instead of throwing.
        if (entered.empty() || !std::filesystem::is_directory(folder, ec)) {
            // Refused before BeginSaveJob, so the controls are left unchanged; only the flag is
            // cleared. The false return makes SaveJobProc return 0.
            params.jobRunning->store(false);
            view.Message(kInvalidFolder, kStyleInfoOk);
            return false;
        }
        BeginSaveJob(params);
        count = view.FileCount();
        view.ShowProgressRows(false, true);
        view.RestartEstimate(ProgressBar::Total);
        view.SetProgressRange(ProgressBar::Total, 0, count);
        view.SetProgressPos(ProgressBar::Total, 0);
        SaveAll(params, folder, count, tally);
    } catch (...) {
        // Nothing may escape the worker; the job still ends properly below.
    }
    try {
        // The notice shows the destination as entered, empty if reading it threw.
        EndSaveJob(params, count, entered, tally);
    } catch (...) {
        params.jobRunning->store(false);
    }
    return true;
}

} // namespace

int SaveJobProc(JobThreadParams params)
{
    bool ran = false;
    try {
        // RunSaveJob catches its own exceptions; this catch still clears the flag if one escapes,
        // and `ran` then stays false.
        ran = RunSaveJob(params);
    } catch (...) {
        params.jobRunning->store(false);
    }
    try {
        params.view->JobFinished();
    } catch (...) {
    }
    return ran ? 1 : 0;
}
