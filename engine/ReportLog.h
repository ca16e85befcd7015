// The job log's lines, made from the reports: what the window's log pane shows
// and the command line's --log prints. The only place besides the jobs' own
// start and end lines where the log's texts are written.
#pragma once

#include "engine/JobLog.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvageReport.h"

#include <string_view>

// The lines a salvage's progress tells as it happens: the input is open; the
// scan is over ("file is extracted", "file is closed").
void LogInputOpened(IJobLog& log, std::u16string_view path);
void LogScanFinished(IJobLog& log, std::u16string_view path);
// The rest of a salvaged file's block, after the lines above, to its separator:
// its outcome (OutcomeOf the report), with each failure the report names. A
// file that could not be opened gets only the "extraction of file failed" line
// (its message box is the caller's).
void LogRepairOutcome(IJobLog& log, std::u16string_view path, const FileReport& report, const FileOutcome& outcome);
// A file the repair job did not reach because it was stopped.
void LogRepairStopped(IJobLog& log, std::u16string_view path);
// A file that cannot be repaired because there is no work root.
void LogNoWorkRoot(IJobLog& log, std::u16string_view path, int error);
void LogRepairCompleted(IJobLog& log);

// What the save of one file did, after its "saving of file starts" line (which
// LogSaveStarts writes before the save begins), up to but excluding the separator.
void LogSaveStarts(IJobLog& log, std::u16string_view path);
void LogSaveReport(IJobLog& log, std::u16string_view path, const SaveReport& report);
void LogNotRepairedCannotSave(IJobLog& log, std::u16string_view path);
void LogSaveStopped(IJobLog& log, std::u16string_view path);
void LogSaveCompleted(IJobLog& log);
void LogSeparator(IJobLog& log);

// An entry name for the log, on one line: its text with control characters
// shown as U+FFFD.
std::u16string LogName(std::string_view nameBytes);
