// The repair job: every listed file in turn is scanned, extracted into its work
// folder, marked and logged, on a worker thread.
#pragma once

#include "engine/JobUi.h"
#include "engine/SalvageOutcome.h"
#include "engine/StopRequest.h"

#include <atomic>
#include <string>
#include <string_view>

// What a file's row shows once the repair job is done with it: its image, its
// repaired mark (1: it has a work folder to save from) and, as its accessible
// description, the outcome's sentence.
struct FileRow
{
    int image = RowImagePlain;
    int mark = 0;
    std::u16string description;
};
[[nodiscard]] FileRow RowOf(const FileOutcome& outcome);

// A salvage's progress in the window: the log's "file is open" lines as they
// happen, and the per-file bar following the rows being extracted.
class FileBarProgress final : public ISalvageProgress
{
public:
    FileBarProgress(IJobUi& view, std::u16string_view path);
    void InputOpened() override;
    void ScanFinished() override;
    void EntriesStarted(std::size_t count) override;
    void EntriesDone(std::size_t done) override;

private:
    IJobUi& m_view;
    std::u16string m_path;
};

// The job side of the Repair command, on the window thread: clears the work area,
// sets the hint, controls and flags, sets the job-running flag, clears the log and
// the bars. The caller then starts a thread of its own running RepairJobProc,
// releases it once the job calls JobFinished, and sets its own repair-has-run flag.
void StartRepairJob(IJobUi& view, const JobThreadParams& params);

// The worker procedure; its last call on the view is JobFinished. Returns 1.
int RepairJobProc(JobThreadParams params);

// The Stop command, on the window thread: asks for confirmation and, on Yes,
// disables Stop and clears the job-running flag. Returns whether it did.
[[nodiscard]] bool StopJob(IJobUi& view, std::atomic<bool>& jobRunning);
