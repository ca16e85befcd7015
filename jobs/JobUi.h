// The job procedures' only way to the window. Each call returns once its effect
// has taken place; an implementation carries it over to the window thread, so
// each call is one blocking trip there: a file's row is one call, and so are
// the log lines of a file.
#pragma once

#include "engine/JobLog.h"
#include "platform/ColorRef.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Row images of the file list.
enum RowImage : int
{
    RowImageNotRepaired = 0, // red repair mark: a job was stopped
    RowImageRepaired = 1,    // green tick
    RowImagePlain = 2,       // every new row
};

// Message styles and answers.
constexpr unsigned kStyleInfoOk = 0x40;
constexpr unsigned kStyleWarningOk = 0x30;
constexpr unsigned kStyleQuestionYesNo = 0x24;
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// Notice codes of the preview pane that the engine sets.
constexpr int kPreviewRepairing = 2;
constexpr int kPreviewSelectFile = 3;
constexpr int kPreviewBlank = 6;

enum class ProgressBar
{
    File,  // ID_FIRST_PROGRESS_CTRL, entries of the file being extracted
    Total, // ID_SECOND_PROGRESS_CTRL, files of the job
};

// The command buttons and inputs the jobs enable, disable, show and hide.
enum class JobControl
{
    SelectFiles,     // ID_VESK_BTN_SELECT_FILES
    RemoveFiles,     // ID_VESK_BTN_REMOVE_FILES
    RepairFiles,     // ID_VESK_BTN_RECOVER_FILES
    Stop,            // ID_VESK_BTN_STOP
    Browse,          // the "..." button
    Save,            // ID_VESK_BTN_SAVE_FILES
    ExtractMedia,    // ID_CHECK_BTN_EXTRACT_FILE_CONTENT
    DestinationEdit, // ID_VESK_BROWSE_EDIT_CTRL
};

// The three flags the main frame's command-update handlers read.
enum class MenuFlag
{
    SelectAllowed,
    RepairAllowed, // covers Remove and Repair
    SaveAllowed,   // covers Browse and Save
};

// A bold range of the hint text: characters from `from` up to but excluding `to`,
// the line break counting as one character.
struct HintRange
{
    int from;
    int to;
};

struct DestinationText
{
    std::u16string text;
    bool promptShowing = false; // the edit shows its grey prompt instead of a path
};

// What a file's row shows once the repair job is done with it: its image, its
// repaired mark (1: it has a work folder to save from) and, as its accessible
// description, its outcome in plain words ("repaired with losses: 1 part lost").
struct FileRow
{
    int image = RowImagePlain;
    int mark = 0;
    std::u16string description;
};

class IJobUi : public IJobLog
{
public:
    // File list.
    virtual int FileCount() = 0;
    virtual std::u16string FilePath(int row) = 0;
    virtual int RepairedMark(int row) = 0;
    // Deletes the row and inserts it again with the same text, this image, mark
    // and description.
    virtual void SetRow(int row, const FileRow& shown) = 0;
    virtual void SetRepairedMark(int row, int value) = 0;

    // Job log (AppendLog and AppendLines come from IJobLog).
    virtual void ClearLog() = 0;

    // Hint box.
    virtual void SetHint(std::u16string_view text, const std::vector<HintRange>& boldRanges) = 0;

    // Progress rows and bars.
    virtual void ShowProgressRows(bool fileRowShown, bool totalRowShown) = 0;
    virtual void RestartEstimate(ProgressBar bar) = 0;
    virtual void SetProgressRange(ProgressBar bar, int minimum, int maximum) = 0;
    virtual void SetProgressPos(ProgressBar bar, int position) = 0;

    // Controls and menu flags.
    virtual void EnableControl(JobControl control, bool on) = 0;
    virtual void ShowControl(JobControl control, bool on) = 0;
    virtual void SetMenuFlag(MenuFlag flag, bool on) = 0;

    // Preview pane notice; shows no picture.
    virtual void SetPreviewState(int code) = 0;

    // Save inputs.
    virtual DestinationText ReadDestination() = 0;
    virtual bool ReadMediaSwitch() = 0;

    // Rich message box without owner; returns the id of the button pressed.
    virtual int Message(std::u16string_view text, unsigned style) = 0;
    // The save job's completion notice, owned by the main view, with its style
    // (kStyleInfoOk, or kStyleWarningOk when files were not saved).
    virtual void CompletionNotice(std::u16string_view text, unsigned style) = 0;

    // The last call of every job procedure, after every other call on this
    // interface: the front end may now release the job's thread (joining it once
    // the procedure has returned).
    virtual void JobFinished() {}
};

// Handed to a job's worker thread. The flag belongs to the main frame: set when
// a job starts, cleared when it ends or when the user confirms Stop.
struct JobThreadParams
{
    std::atomic<bool>* jobRunning = nullptr;
    IJobUi* view = nullptr;
    // The folder below which each listed file has its work folder.
    std::filesystem::path workRoot;
};

inline bool JobRunning(const JobThreadParams& params)
{
    return params.jobRunning->load(std::memory_order_relaxed);
}
