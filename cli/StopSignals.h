// Ctrl+C, SIGTERM and SIGHUP in a terminal run: the first one stops the job as a
// confirmed Stop does; a second one ends the process at once, removing the
// temporary files being written on its way out. SIGPIPE is ignored, so a reader
// that goes away stops the printing, not the job.
#pragma once

#include <atomic>

// Installs the handlers; jobRunning is the flag the first signal clears.
void InstallStopSignals(std::atomic<bool>& jobRunning);

// The first stop signal received, or 0.
int StopSignal();

// The exit status of a run ended by signal: 128 plus its number, as a shell reports it.
int ExitStatusOfSignal(int signal);
