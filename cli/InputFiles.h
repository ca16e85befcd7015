// The files a run repairs: the arguments, the OpenDocument files below folders
// with --recursive, and standard input, staged as a private file.
#pragma once

#include "cli/CliOptions.h"
#include "platform/FileHandle.h"

#include <filesystem>
#include <string>
#include <vector>

// The files of the OpenDocument family below folder (.odp, .odt, .ods, .odg and
// their templates' extensions, in any case), sorted by their bytes; links are
// neither followed nor listed. Folders that cannot be read are reported
// through problems.
std::vector<std::filesystem::path> DocumentFilesBelow(const std::filesystem::path& folder,
                                                      std::vector<std::string>& problems);

// A private folder of this run for the file it makes of standard input; removed when the run ends, or by the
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

// One file of the run.
struct PlannedFile
{
    std::string given;           // the path as the user gave it ("standard input" for "-"), as bytes
    std::string shown;           // the name printed for it, escaped
    std::filesystem::path input; // the file read: absolute, links resolved; the private copy of standard input
    std::string fileName;        // the name its container is named after, as bytes ("stdin.odp" for "-")
};

// Turns the arguments into the files of the run. A "-" is read from standard
// input into the staging folder (false with error set when that fails or is
// stopped); other problems (folders without OpenDocument files …) are added to problems.
bool PlanFiles(const CliOptions& options, const std::filesystem::path& privateFolder, StagingFolder& staging,
               std::vector<PlannedFile>& planned, std::vector<std::string>& problems, std::string& error);
