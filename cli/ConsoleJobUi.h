// The job interface in a terminal: the file list is the command line's files.
// What a file's run amounts to is gathered from the jobs' reports and from the
// red lines of their log; standard output gets either one outcome line per
// file or the job log itself; progress and messages go to standard error.
#pragma once

#include "cli/CliOptions.h"
#include "engine/JobUi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ConsoleOutput
{
    OutputMode mode = OutputMode::Outcomes;
    bool quiet = false;    // outcome lines of files with problems only
    bool verbose = false;  // per-entry detail
    bool colours = false;  // standard output takes colours
    bool progress = false; // standard error is a terminal and progress is wanted
    bool saving = false;   // a save follows the repair: a file's outcome is known after it
};

// One file of the list.
struct ConsoleFile
{
    std::u16string listed;         // the path the jobs work with
    std::string shown;             // the name printed for it, escaped
    std::filesystem::path input;   // the file read, for the progress bar's total
    bool renamedAfterSave = false; // its outcome waits for its container's final name
};

// What the jobs did to one listed file.
struct ConsoleRow
{
    std::u16string path;
    std::string shown;
    std::filesystem::path input;
    int image = RowImagePlain;
    int mark = 0;
    bool repaired = false; // the repair job's mark, before a save could clear it
    std::optional<ExtractionReport> extraction;
    // Beyond the report (some are in newer reports; read when present).
    std::size_t entriesFailedIo = 0;
    std::size_t entriesDroppedForSpace = 0;
    bool extractionStopped = false;
    std::size_t folderRows = 0;     // entry rows naming a folder only: nothing to extract
    std::size_t placeholders = 0;   // pictures the repaired file holds as empty files
    bool presentationParts = false; // the entry table names a part of a presentation
    // From the red lines of the log.
    bool nothingSalvaged = false;
    bool slidesLost = false;
    bool notWrittenCompletely = false;
    bool stopped = false; // the job was stopped before this file was done
    std::size_t leftOut = 0;
    std::size_t picturesNotCopied = 0;
    std::string mediaProblem;
    std::string saveError;
    std::string repairError; // a work folder that could not be had
    // Save.
    std::optional<bool> saved;
    std::filesystem::path container; // where the save job wrote it
    bool kept = false;               // --no-clobber kept the existing container
    std::vector<std::string> messages;
    std::vector<std::string> detail; // per-entry lines for --verbose
    bool reported = false;           // its outcome line is out
    bool renamedAfterSave = false;
    bool ready = false; // its outcome is known
};

class ConsoleJobUi final : public JobUiWithEntryTable
{
public:
    ConsoleJobUi(std::vector<ConsoleFile> files, ConsoleOutput output);
    ~ConsoleJobUi() override;

    void SetSaveInputs(std::u16string destination, bool media, bool replaceExisting);
    std::vector<ConsoleRow>& Rows() { return m_rows; }
    const std::vector<ConsoleRow>& Rows() const { return m_rows; }
    // Ends the progress line and prints the outcome lines not yet printed.
    void Finish();
    // Prints one line on standard output, unless its reader has gone.
    void PrintLine(const std::string& line);
    bool Colours() const { return m_output.colours; }

    int FileCount() override;
    std::u16string FilePath(int row) override;
    int RepairedMark(int row) override;
    void SetFileRow(int row, int image) override;
    void SetRepairedMark(int row, int value) override;

    void ClearLog() override {}
    // The --json report lists every entry.
    bool WantsEntryReports() override { return true; }
    void AppendLog(std::u16string_view text, ColorRef colour) override;
    void SetHint(std::u16string_view, const std::vector<HintRange>&) override {}

    void ShowProgressRows(bool, bool) override {}
    void RestartEstimate(ProgressBar) override {}
    void SetProgressRange(ProgressBar, int, int) override {}
    void SetProgressPos(ProgressBar, int) override {}

    void EnableControl(JobControl, bool) override {}
    void ShowControl(JobControl, bool) override {}
    void SetMenuFlag(MenuFlag, bool) override {}
    void SetPreviewState(int) override {}

    DestinationText ReadDestination() override;
    bool ReadMediaSwitch() override;
    bool ReplacesExistingContainers() override { return m_replaceExisting; }

    int Message(std::u16string_view text, unsigned style) override;
    void CompletionNotice(std::u16string_view text) override;
    void ReportExtraction(const ExtractionReport& report) override;
    void ReportSave(bool saved, const std::filesystem::path& container) override;
    // Takes the rows' marks as the outcome of the repair.
    void NoteRepairOutcome();

private:
    enum class Phase
    {
        Idle,
        Scanning,
        Extracting,
        Saving,
    };
    ConsoleRow* Current();
    void NoteLogLine(ConsoleRow& row, std::u16string_view message);
    void EndOfBlock(ConsoleRow& row);
    void ReportRow(ConsoleRow& row);
    void FlushPending();
    void PrintOutcome(ConsoleRow& row);
    void PrintLocked(const std::string& text);
    void StartPhase(Phase phase, std::uint64_t total);
    void Ticker();
    void DrawProgress();
    void ClearProgressLine();

    std::mutex m_mutex;
    std::vector<ConsoleRow> m_rows;
    ConsoleOutput m_output;
    bool m_stdoutOpen = true;
    int m_currentRow = -1;
    int m_pendingRow = -1;        // its block is over; reported when the job moves on
    std::size_t m_nextReport = 0; // the first row whose outcome line is not out
    bool m_savePhase = false;
    std::u16string m_destination;
    bool m_media = false;
    bool m_replaceExisting = true;

    // Progress: bytes the process has read since the phase began, of a total.
    Phase m_phase = Phase::Idle;
    std::string m_phaseName;
    std::uint64_t m_phaseTotal = 0;
    std::uint64_t m_phaseBase = 0;
    std::chrono::steady_clock::time_point m_phaseStart;
    bool m_progressShown = false;
    bool m_stopTicker = false;
    std::condition_variable m_tick;
    std::thread m_ticker;
};

// The notice's markup as plain text: "<br>" becomes a line break, tags are dropped.
std::string PlainTextOfMarkup(std::u16string_view markup);
