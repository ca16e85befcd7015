// The save job: every repaired file of the list is packed from its work folder
// into "NOVRAK_" plus its name in the destination folder, on a worker thread.
#pragma once

#include "jobs/JobUi.h"

// The Save command, on the window thread: refused with a message while a job
// runs (false); otherwise sets the job-running flag and returns true, and the
// caller starts a thread of its own running SaveJobProc.
[[nodiscard]] bool StartSaveJob(IJobUi& view, const JobThreadParams& params);

// The worker procedure: 1 when the job ran, 0 when the destination was refused
// (the flag is then cleared again). Its last call on the view is JobFinished.
int SaveJobProc(JobThreadParams params);
