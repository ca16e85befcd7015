// Ctrl+C, SIGTERM and SIGHUP in a terminal run. The first one stops the job as a
// confirmed Stop does, and gives what is still running a second to wind down:
// then it is overdue, and every phase still going (the report's long lists, the
// clearing of the work area) ends at once. A second signal ends the process at
// once, removing the temporary files being written on its way out; only while
// the report is being written does it make the report end its lists instead, so
// the report is whole JSON or not written at all. SIGPIPE is ignored, so a reader
// that goes away stops the printing, not the job.
#pragma once

#include <atomic>

// Installs the handlers; jobRunning is the flag the first signal clears.
void InstallStopSignals(std::atomic<bool>& jobRunning);

// The first stop signal received, or 0.
int StopSignal();

// Set a second after the first stop signal (or by a second one while the
// report is written): whatever still runs ends now.
const std::atomic<bool>& StopOverdue();

// Brackets the writing of the report, during which a second signal ends the
// report's lists rather than the process.
void ReportWritingBegins();
void ReportWritingEnds();

// The exit status of a run ended by signal: 128 plus its number, as a shell reports it.
int ExitStatusOfSignal(int signal);

// "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal);
