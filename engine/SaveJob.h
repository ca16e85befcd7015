// The save job: every repaired file of the list is packed from its work folder
// into "NOVRAK_" plus its name in the destination folder, on a worker thread.
#pragma once

#include "archive/FolderZipper.h"
#include "engine/JobUi.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

// The Save command, on the window thread: refused with a message while a job
// runs (false); otherwise sets the job-running flag and returns true, and the
// caller starts a thread of its own running SaveJobProc.
[[nodiscard]] bool StartSaveJob(IJobUi& view, const JobThreadParams& params);

// The worker procedure: 1 when the job ran, 0 when the destination was refused
// (the flag is then cleared again). Its last call on the view is JobFinished.
int SaveJobProc(JobThreadParams params);

// The names one save job has used in its destination, so that it never replaces
// a container or media folder it wrote itself. Shared by the files of one job.
class SavedNames
{
public:
    // The file name to save under: name itself the first time, then "talk (2).odp",
    // "talk (3).odp" … whichever this job has not used yet; it is used from now on.
    [[nodiscard]] std::u16string Claim(const std::u16string& name);

private:
    std::mutex m_mutex;
    std::set<std::u16string> m_used;
};

// Removes what earlier runs left behind in a destination folder (temporaries whose
// owner is gone). The save loop calls it once per destination before saving into it.
void PrepareDestination(const std::filesystem::path& destination);

// Saves one repaired file: its container, and its media folder when the switch is
// on, under the names the job's record gives it, and logs every step.
void SaveFile(IJobUi& view, const std::filesystem::path& destination, const std::filesystem::path& root, int row,
              const std::u16string& path, SavedNames& names);

// Packs workFolder into containerPath through a temporary file ".deckmend-XXXXXX"
// in the same folder, locked and registered as ours while it is written, that
// replaces containerPath only once it is complete, so a failed save leaves an
// earlier file of that name as it was. Without replace, an existing file of that
// name is kept and the result is EEXIST. The result says whether it was written,
// why not, and which files the container left out.
[[nodiscard]] ZipFolderResult WriteContainer(const std::filesystem::path& workFolder,
                                             const std::filesystem::path& containerPath,
                                             const ZipWriterOptions& options = {}, bool replace = true);
