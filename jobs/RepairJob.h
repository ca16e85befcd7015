// The repair job: every listed file in turn is salvaged into its work folder,
// then its row and its log lines tell its outcome, on a worker thread.
#pragma once

#include "engine/SalvageOutcome.h"
#include "engine/StopRequest.h"
#include "jobs/JobUi.h"

#include <atomic>
#include <string>
#include <string_view>

// The row of a file the repair job is done with: the outcome's sentence as its description.
[[nodiscard]] FileRow RowOf(const FileOutcome& outcome);

// A salvage's progress in the window: the per-file bar following the rows being
// extracted; the log's "file is open" lines go to lines, which the job hands
// over with the rest of the file's block.
class FileBarProgress final : public ISalvageProgress
{
public:
    FileBarProgress(IJobUi& view, IJobLog& lines, std::u16string_view path);
    void InputOpened() override;
    void ScanFinished() override;
    void EntriesStarted(std::size_t count) override;
    void EntriesDone(std::size_t done) override;

private:
    IJobUi& m_view;
    IJobLog& m_lines;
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
