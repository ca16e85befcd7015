// The files a run repairs: the arguments, the .odp files below folders with
// --recursive, standard input and names the engine cannot carry, staged as
// private files.
#pragma once

#include "cli/ConsoleJobUi.h"
#include "platform/FileHandle.h"

#include <filesystem>
#include <string>
#include <vector>

// The .odp files below folder (suffix in any case), sorted by their bytes;
// links are neither followed nor listed. Folders that cannot be read are
// reported through problems.
std::vector<std::filesystem::path> OdpFilesBelow(const std::filesystem::path& folder,
                                                 std::vector<std::string>& problems);

// A private folder of this run for files it makes itself (standard input, and
// aliases of names that are not UTF-8); removed when the run ends, or by the
// next run when this one was killed.
class StagingFolder
{
public:
    StagingFolder() = default;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();
    // Creates the folder in privateFolder on first use. False with error set.
    bool Ensure(const std::filesystem::path& privateFolder, std::string& error);
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    platform::FileHandle m_lock;
};

// A listed file and, when it was staged under another name, the name its
// container and media folder must be given after the save.
struct PlannedFile
{
    ConsoleFile file;
    std::string originalName; // empty: the saved names are right as they are
};

// Turns the arguments into the files of the run. A "-" is read from standard
// input into the staging folder (false with error set when that fails or is
// stopped); other problems (folders without .odp files …) are added to problems.
bool PlanFiles(const CliOptions& options, const std::filesystem::path& privateFolder, StagingFolder& staging,
               std::vector<PlannedFile>& planned, std::vector<std::string>& problems, std::string& error);

// After a save: gives the containers (and media folders) of staged files
// their original names. Updates the rows' container paths.
void RestoreOriginalNames(std::vector<ConsoleRow>& rows, const std::vector<PlannedFile>& planned, bool noClobber);
