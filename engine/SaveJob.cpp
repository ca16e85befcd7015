// The save job: containers and media folders of the repaired files, and the names it used.
#include "engine/SaveJob.h"

#include "archive/FolderZipper.h"
#include "engine/JobLog.h"
#include "engine/MediaExport.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/StaleTemporaries.h"
#include "platform/TemporaryFiles.h"
#include "platform/Text.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Texts shown in message boxes and in the hint line. The u16 prefix and suffix build the names
// this job writes.
constexpr std::u16string_view kBusyMessage = u"Please stop the running process before saving the file(s).";
constexpr std::u16string_view kInvalidFolder = u"Please select a valid folder path.";
constexpr std::u16string_view kHintSaving = u"Please wait while .odp file(s) are saving....";
constexpr std::u16string_view kHintSaved = u"Saving of .odp file(s) completed....\n Click exit to end the application "
                                           u"or \nSelect new .odp file(s) to repair....";
constexpr std::u16string_view kContainerPrefix = u"NOVRAK_";
constexpr std::u16string_view kMediaSuffix = u"_MediaContent";

// Temporaries are created with this prefix, and PrepareDestination removes stale ones by the same
// prefix, so the two must stay equal.
constexpr std::string_view kTemporaryPrefix = ".deckmend-";

// A short name of our own in the destination folder, whatever the length of the
// container's name, created and locked as its owner's before anyone can see it.
int CreateTemporaryBeside(const std::filesystem::path& containerPath, std::filesystem::path& temporary,
                          platform::FileHandle& file)
{
    // On any failure the temporary is removed and the handle is reset, so the caller never holds
    // an open file for a failed create.
    if (const int rc =
            platform::CreateUniqueFile(containerPath.parent_path(), std::string(kTemporaryPrefix), temporary, file))
        return rc;
    int rc = platform::LockAsOwner(file.Fd());
    // mkostemp gives 0600; a saved presentation is an ordinary file.
    if (rc == 0 && ::fchmod(file.Fd(), 0644) != 0)
        rc = errno;
    if (rc != 0) {
        (void)platform::RemoveFile(temporary);
        file = platform::FileHandle();
    }
    return rc;
}

// "talk.odp" numbered n: "talk (n).odp"; a name without an extension gets the
// number at its end.
std::u16string NumberedName(const std::u16string& name, int n)
{
    // The first claim keeps the name. rfind splits at the last dot, so "a.b.odp" with n=2 gives
    // "a.b (2).odp". A leading dot is not an extension: ".odp" gives ".odp (2)".
    if (n == 1)
        return name;
    const std::u16string number = u" (" + platform::FromUtf8(std::to_string(n)) + u")";
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0)
        return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

// A name's bytes for the log: as UTF-8 when they are UTF-8, as ISO 8859-1 otherwise.
std::u16string NameForLog(std::string_view bytes)
{
    // Decoding as UTF-8 and encoding again gives the same bytes only when they were UTF-8.
    // Otherwise each byte is widened as one Latin-1 character, so the log never shows a changed
    // name.
    std::u16string text = platform::FromUtf8(bytes);
    if (platform::ToUtf8(text) != bytes)
        text = platform::WidenLatin1(bytes);
    return text;
}

std::u16string ReasonText(int error)
{
    return platform::FromUtf8(platform::ErrorText(error));
}

// Why the writer refused an entry, in words.
std::u16string LeftOutReason(const ZipLeftOut& refused)
{
    // Maps the errno values the writer uses for entries it refuses to fixed reasons. Any other
    // value is a read failure shown with the system's text.
    switch (refused.error) {
    case ENAMETOOLONG: return u"its name is longer than 260 bytes";
    case EMFILE: return u"the container already holds 65535 entries";
    case EFBIG: return u"it is 4 GiB or larger";
    default: return u"it could not be read: " + ReasonText(refused.error);
    }
}

// One red line per refused entry, logged even when the container was not written.
void LogLeftOut(IJobUi& view, std::u16string_view path, const std::vector<ZipLeftOut>& leftOut)
{
    for (const ZipLeftOut& refused : leftOut) {
        const std::u16string detail = NameForLog(refused.name) + u" (" + LeftOutReason(refused) + u")";
        AppendFileLine(view, path, std::u16string(joblog::kEntryLeftOut) + detail + std::u16string(joblog::kReasonEnd),
                       kLogRed);
    }
}

// Both sets are turned off by BeginSaveJob and on again by EndSaveJob, so the user cannot change
// the list or the destination while files are saved.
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

// An unusable media folder ends with one red line. Failed pictures are each logged, and the rest
// are still copied. removedEmpty means no pictures were found, which replaces the done line. The
// folder's place is shown only for a numbered name, where it differs from the expected one.
void ExportMedia(IJobUi& view, std::u16string_view path, const std::filesystem::path& workFolder,
                 const std::filesystem::path& destination, const std::u16string& mediaName, bool renamed)
{
    const MediaExportResult media = ExportMediaFolder(workFolder, destination, platform::ToUtf8(mediaName));
    if (media.folderError != 0) {
        AppendFileLine(view, path,
                       std::u16string(joblog::kMediaFolderUnusable) +
                           platform::FromPath(destination / platform::ToPath(mediaName)) + u": " +
                           ReasonText(media.folderError) + std::u16string(joblog::kReasonEnd),
                       kLogRed);
        return;
    }
    for (const MediaCopyFailure& failure : media.failures)
        AppendFileLine(view, path,
                       std::u16string(joblog::kPictureNotCopied) + NameForLog(failure.name) + u": " +
                           ReasonText(failure.error) + std::u16string(joblog::kReasonEnd),
                       kLogRed);
    if (media.removedEmpty) {
        AppendFileLine(view, path, joblog::kNoMediaContent, kLogBlack);
        return;
    }
    AppendFileLine(view, path, joblog::kMediaDone, kLogBlack);
    if (renamed)
        AppendFileLine(view, path,
                       std::u16string(joblog::kMediaSavedIn) +
                           platform::FromPath(destination / platform::ToPath(mediaName)) +
                           std::u16string(joblog::kReasonEnd),
                       kLogBlack);
}

} // namespace

// The lock makes the claim safe when files of one job share names. Each n yields a different
// candidate, so the loop ends: claiming "talk.odp" twice gives "talk.odp", then "talk (2).odp".
std::u16string SavedNames::Claim(const std::u16string& name)
{
    std::lock_guard lock(m_mutex);
    for (int n = 1;; ++n) {
        std::u16string candidate = NumberedName(name, n);
        if (m_used.insert(candidate).second)
            return candidate;
    }
}

void PrepareDestination(const std::filesystem::path& destination)
{
    (void)platform::RemoveStaleTemporaries(destination, kTemporaryPrefix);
}

// Claims a name, writes the container, logs refused entries, then exports media when the switch is
// on. Media export is attempted whatever the container's outcome. The container's result is
// reported to the view before the outcome lines are logged.
void SaveFile(IJobUi& view, const std::filesystem::path& destination, const std::filesystem::path& root, int row,
              const std::u16string& path, SavedNames& names)
{
    AppendFileLine(view, path, joblog::kSavingStarts, kLogBlack);
    const std::u16string name = FileNameOf(path);
    const std::u16string savedName = names.Claim(name);
    // True only when Claim had to number the name.
    const bool renamed = savedName != name;
    const std::filesystem::path container =
        destination / platform::ToPath(std::u16string(kContainerPrefix) + savedName);
    const std::filesystem::path workFolder = WorkFolderOf(root, path, row);
    // A missing work folder would give an empty container that looks like a saved file.
    ZipFolderResult written;
    if (platform::KindOf(workFolder) == platform::PathKind::Folder)
        written = WriteContainer(workFolder, container, {}, view.ReplacesExistingContainers());
    else
        written.error = ENOENT;
    LogLeftOut(view, path, written.leftOut);
    if (view.ReadMediaSwitch())
        ExportMedia(view, path, workFolder, destination, savedName + std::u16string(kMediaSuffix), renamed);
    view.ReportSave(written.written, container);
    if (!written.written) {
        AppendFileLine(view, path,
                       std::u16string(joblog::kContainerNotWritten) + ReasonText(written.error) +
                           std::u16string(joblog::kReasonEnd),
                       kLogRed);
        AppendFileLine(view, path, joblog::kSavingFailed, kLogRed);
        return;
    }
    if (renamed)
        AppendFileLine(view, path,
                       std::u16string(joblog::kSavedAs) + platform::FromPath(container) +
                           std::u16string(joblog::kReasonEnd),
                       kLogBlack);
    AppendFileLine(view, path, joblog::kSavingDone, kLogGreen);
}

namespace {

// Every row from `from` to the last is logged as stopped and not saved, and its repaired mark is
// set to 0.
void StopHandling(IJobUi& view, int from, int count)
{
    for (int j = from; j < count; ++j) {
        const std::u16string path = view.FilePath(j);
        AppendFileLine(view, path, joblog::kSaveStopped, kLogBlack);
        AppendFileLine(view, path, joblog::kNotSaved, kLogRed);
        view.AppendLog(joblog::Separator(), kLogBlack);
        view.SetRepairedMark(j, 0);
    }
}

// One SavedNames per job keeps names unique within this run. Rows not marked 1 are logged and
// skipped. The stop check runs only before a repaired row, so skipped rows are still logged after
// a stop until the next repaired row.
void SaveAll(const JobThreadParams& params, const std::filesystem::path& destination, int count)
{
    IJobUi& view = *params.view;
    const std::filesystem::path root = GetWorkRoot();
    SavedNames names;
    PrepareDestination(destination);
    for (int i = 0; i < count; ++i) {
        const std::u16string path = view.FilePath(i);
        if (view.RepairedMark(i) != 1) {
            AppendFileLine(view, path, joblog::kNotRepairedCannotSave, kLogRed);
        } else if (!JobRunning(params)) {
            StopHandling(view, i, count);
            return;
        } else {
            SaveFile(view, destination, root, i, path, names);
        }
        view.AppendLog(joblog::Separator(), kLogBlack);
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

// The total bar is set to count even when the job stopped early. The running flag is cleared only
// after every control is restored, so a new job cannot start against half-restored controls.
void EndSaveJob(const JobThreadParams& params, int count, const std::u16string& enteredDestination)
{
    IJobUi& view = *params.view;
    view.SetProgressPos(ProgressBar::Total, count);
    view.AppendLog(joblog::kSaveCompleted, kLogBlack);
    view.AppendLog(joblog::Rule(), kLogBlack);
    view.SetHint(kHintSaved, {{11, 22}});
    view.ShowControl(JobControl::Stop, false);
    view.SetMenuFlag(MenuFlag::SaveAllowed, true);
    SetSavingControls(view, true);
    view.SetMenuFlag(MenuFlag::SelectAllowed, true);
    view.SetMenuFlag(MenuFlag::RepairAllowed, true);
    SetListControls(view, true);
    view.ShowProgressRows(false, false);
    params.jobRunning->store(false);
    view.CompletionNotice(u"File(s) saving process has been completed.Saved file(s) location is:<br><a href='" +
                          enteredDestination + u"'>" + enteredDestination + u"</a>");
}

} // namespace

// The temporary is written, synced through the duplicate descriptor (the original was moved into
// the zipper), checked against a folder of the target's name, then renamed. Any failure on the way
// removes the temporary. Forget runs only once the temporary is renamed or removed.
ZipFolderResult WriteContainer(const std::filesystem::path& workFolder, const std::filesystem::path& containerPath,
                               const ZipWriterOptions& options, bool replace)
{
    ZipFolderResult result;
    std::filesystem::path temporary;
    platform::FileHandle file;
    if ((result.error = CreateTemporaryBeside(containerPath, temporary, file)) != 0)
        return result;
    platform::RegisteredTemporary registered(temporary);
    // A second descriptor keeps the owner's lock after the writer closes its own,
    // until the file has its final name or is gone.
    platform::FileHandle lock(::dup(file.Fd()));
    if (!lock.Valid()) {
        result.error = errno;
    } else {
        CFolderZipper zipper(options);
        result = zipper.ZipFolder(workFolder, std::move(file));
    }
    // Syncing before the rename puts the data on disk before the container takes its final name.
    if (result.written && ::fsync(lock.Fd()) != 0)
        result = {false, errno, std::move(result.leftOut)};
    if (result.written && platform::KindOf(containerPath) == platform::PathKind::Folder)
        result = {false, EISDIR, std::move(result.leftOut)};
    if (result.written) {
        if (const int rc = replace ? platform::RenameReplacing(temporary, containerPath)
                                   : platform::RenameNotReplacing(temporary, containerPath))
            result = {false, rc, std::move(result.leftOut)};
    }
    if (!result.written)
        (void)platform::RemoveFile(temporary);
    registered.Forget();
    return result;
}

// Only a swap from false to true succeeds. When a job already runs, the busy message is shown and
// false is returned.
bool StartSaveJob(IJobUi& view, const JobThreadParams& params)
{
    // Set here, on the window thread, so that neither a second Save nor a quit
    // can slip in before the worker runs.
    bool idle = false;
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
    try {
        const DestinationText destination = view.ReadDestination();
        // While the field shows its prompt, entered stays empty, so the destination is refused.
        entered = destination.promptShowing ? std::u16string() : destination.text;
        std::error_code ec;
        const std::filesystem::path folder = platform::ToPath(entered);
        // A refused destination clears the flag here, because EndSaveJob is not reached on this
        // path.
        if (entered.empty() || !std::filesystem::is_directory(folder, ec)) {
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
        SaveAll(params, folder, count);
    } catch (...) {
        // Nothing may escape the worker; the job still ends properly below.
    }
    // EndSaveJob runs even after an exception in the job. If EndSaveJob throws, the flag is still
    // cleared.
    try {
        EndSaveJob(params, count, entered);
    } catch (...) {
        params.jobRunning->store(false);
    }
    return true;
}

} // namespace

// Returns 1 when the job ran and 0 when the destination was refused or an exception escaped.
// JobFinished is called in every case.
int SaveJobProc(JobThreadParams params)
{
    bool ran = false;
    try {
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
