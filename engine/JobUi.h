// The engine's only way to the window. Each call returns once its effect has
// taken place; an implementation carries it over to the window thread.
#pragma once

#include "engine/EntryTable.h"
#include "platform/ColorRef.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Colours of log lines.
constexpr ColorRef kLogBlack = 0x00000000;
constexpr ColorRef kLogGreen = 0x00009900;
constexpr ColorRef kLogRed = 0x000000FF;

// Row images of the file list.
enum RowImage : int
{
    RowImageNotRepaired = 0, // red repair mark: a job was stopped
    RowImageRepaired = 1,    // green tick
    RowImagePlain = 2,       // every new row
};

// Message styles and answers.
constexpr unsigned kStyleInfoOk = 0x40;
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

// What extraction made of one file's entry table; for the repair job and front ends.
// What became of one row of the entry table.
enum class EntryOutcome : std::uint8_t
{
    Extracted,   // its file was written
    FolderOnly,  // its name names a folder: the folders were made, no file
    DataPastEnd, // its data runs past the end of the file
    Damaged,     // its data did not inflate to its size
    IoFailed,    // an input/output failure (logged in red)
    NoSpace,     // left out for the free-space reserve (logged in red)
    NotReached,  // a stop request came first
};

// Whether an extracted entry's data matched its CRC-32.
enum class ChecksumState : std::uint8_t
{
    Unknown, // no CRC-32 was known, or the entry was not extracted
    Matched,
    Mismatched, // kept as it is, and reported
};

// What the work folder's content.xml is after the fallbacks.
enum class ContentState : std::uint8_t
{
    Complete, // the salvaged document, whole
    Partial,  // the slides before the damage, the open elements closed
    Template, // the built-in one-page template
};

struct EntryReport
{
    std::string name; // the name's bytes
    std::uint16_t method = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    EntrySource source = EntrySource::LocalHeader;
    EntryOutcome outcome = EntryOutcome::NotReached;
    ChecksumState checksum = ChecksumState::Unknown;
};

struct ExtractionReport
{
    std::size_t entriesFound = 0;     // rows of the entry table
    std::size_t entriesExtracted = 0; // rows that produced their output file
    // Rows lost to an input/output failure (each logged in red with its reason):
    // the input could not be read, or a folder, file or temporary file could not
    // be made or written.
    std::size_t entriesFailedIo = 0;
    // Rows left out so that the disk keeps its free-space reserve (each logged in red).
    std::size_t entriesDroppedForSpace = 0;
    // A stop request ended extraction: the entry in progress left no file and the
    // rows after it were not extracted; the content and package fallbacks still ran.
    bool stopped = false;
    bool contentXmlSalvaged = false; // false: the work folder holds the built-in template
    ContentState content = ContentState::Template;
    std::size_t contentSlides = 0;      // draw:page elements of content.xml's presentation
    std::size_t checksumMismatches = 0; // extracted entries whose CRC-32 did not match
    // The names' bytes of the first kMismatchedNamesKept of them, in table order.
    static constexpr std::size_t kMismatchedNamesKept = 10;
    std::vector<std::string> mismatchedNames;
    std::vector<EntryReport> entries; // one per row, in table order, when the view wants them
};

class IJobUi
{
public:
    virtual ~IJobUi() = default;

    // File list.
    virtual int FileCount() = 0;
    virtual std::u16string FilePath(int row) = 0;
    virtual int RepairedMark(int row) = 0;
    // Deletes the row and inserts it again with the same text and this image; its mark becomes 0.
    virtual void SetFileRow(int row, int image) = 0;
    virtual void SetRepairedMark(int row, int value) = 0;

    // Entry table of the current file. A row's text is its record's name as
    // EntryNameText gives it, with "\" between folder names; the record keeps the
    // name's bytes.
    virtual void ClearEntries() = 0;
    virtual std::size_t EntryCount() = 0;
    virtual void AppendEntry(std::unique_ptr<SalvagedEntry> record) = 0;
    virtual std::u16string EntryName(std::size_t row) = 0;
    virtual SalvagedEntry EntryRecord(std::size_t row) = 0;

    // Job log.
    virtual void ClearLog() = 0;
    virtual void AppendLog(std::u16string_view text, ColorRef colour) = 0;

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
    // Whether a container may replace an existing file of its name. The window's
    // saves do; the command line's --no-clobber does not, and a file that appears
    // while the container is written then stays and the save fails.
    virtual bool ReplacesExistingContainers() { return true; }

    // Rich message box without owner; returns the id of the button pressed.
    virtual int Message(std::u16string_view text, unsigned style) = 0;
    // The save job's completion notice, owned by the main view.
    virtual void CompletionNotice(std::u16string_view text) = 0;

    // Told once per extracted file, after its bar has reached its end. The window
    // has no use for it; the command line reports it.
    virtual void ReportExtraction(const ExtractionReport&) {}
    // Whether ExtractionReport::entries is to be filled (a report that lists every
    // entry); left empty otherwise, as a table of long names would double in memory.
    virtual bool WantsEntryReports() { return false; }
    // Told once per file the save job packed, with whether its container was written
    // and the path it was written to (numbered when the job had used the plain name).
    virtual void ReportSave(bool /*saved*/, const std::filesystem::path& /*container*/) {}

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
};

inline bool JobRunning(const JobThreadParams& params)
{
    return params.jobRunning->load(std::memory_order_relaxed);
}

// The entry-table operations over a table the implementation holds. Only the
// worker touches the table, between clearing it for a file and the end of that
// file's extraction, so these calls need not reach the window thread.
class JobUiWithEntryTable : public IJobUi
{
public:
    void ClearEntries() override { m_entries.Clear(); }
    std::size_t EntryCount() override { return m_entries.Count(); }
    void AppendEntry(std::unique_ptr<SalvagedEntry> record) override { m_entries.Append(std::move(record)); }
    std::u16string EntryName(std::size_t row) override { return m_entries.Name(row); }
    SalvagedEntry EntryRecord(std::size_t row) override { return m_entries.Record(row); }

protected:
    EntryTable m_entries;
};
