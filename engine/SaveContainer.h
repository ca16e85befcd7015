// Saving one repaired file: its work folder packed into "NOVRAK_" plus its name
// in a destination folder, and its pictures copied beside it when asked.
#pragma once

#include "archive/FolderZipper.h"
#include "engine/SalvageReport.h"
#include "engine/ShortName.h"
#include "engine/StopRequest.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

// The prefix of every container a save writes.
inline constexpr std::string_view kContainerPrefix = "NOVRAK_";
// The suffix of every media folder a save writes.
inline constexpr std::string_view kMediaSuffix = "_MediaContent";

// The names one save job has used in its destination, so that it never replaces
// a container or media folder it wrote itself. Shared by the files of one job.
class SavedNames
{
public:
    struct Claimed
    {
        std::string name;       // bytes
        bool numbered = false;  // the plain name was used: "talk (2).odp"
        bool shortened = false; // longer than maxBytes: ShortenedName
    };
    // The file name to save under: name itself the first time, then "talk
    // (2).odp", "talk (3).odp" … whichever this job has not used yet, each
    // shortened to maxBytes when longer; it is used from now on.
    [[nodiscard]] Claimed Claim(const std::string& name, std::size_t maxBytes = kMaxNameBytes);

private:
    std::mutex m_mutex;
    std::set<std::string> m_used;
};

// Removes what earlier runs left behind in a destination folder (temporaries whose
// owner is gone). A save job calls it once per destination before saving into it.
void PrepareDestination(const std::filesystem::path& destination);

struct SaveRequest
{
    std::filesystem::path workFolder;
    std::filesystem::path destination;
    std::string fileName;        // the repaired file's own name, as bytes
    bool media = false;          // also copy its pictures into a media folder
    bool replaceExisting = true; // a container may replace a file of its name
    // When given and it asks to stop, the container being written is given up
    // (its temporary removed; the report's error is ECANCELED) and no media
    // folder is written.
    const IStopRequest* stop = nullptr;
};

// Saves one repaired file under the name names gives it (shortened when
// "NOVRAK_" and the name, or the name and "_MediaContent", are too long for a
// folder, which the report says): its container through a
// temporary file that replaces an earlier one only once complete, then its media
// folder when asked. Never throws for a failure of the disk: the report says it.
[[nodiscard]] SaveReport SaveWorkFolder(const SaveRequest& request, SavedNames& names);

// Packs workFolder into containerPath through a temporary file ".deckmend-XXXXXX"
// in the same folder, locked and registered as ours while it is written, that
// replaces containerPath only once it is complete, so a failed save leaves an
// earlier file of that name as it was. Without replace, an existing file of that
// name is kept and the result is EEXIST. The result says whether it was written,
// why not, and which files the container left out.
[[nodiscard]] ZipFolderResult WriteContainer(const std::filesystem::path& workFolder,
                                             const std::filesystem::path& containerPath,
                                             const ZipWriterOptions& options = {}, bool replace = true);
