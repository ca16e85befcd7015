// Walks and removes folder trees of any depth with a bounded number of open
// descriptors: the walk holds the folder it is in and finds its way back up
// through "..", so a tree 2000 levels deep needs no more descriptors than a flat
// one. Links are never followed; memory grows with the names of the folders
// met, never with the count of files nor with the depth times a buffer.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace platform {

struct TreeEntry
{
    int folderFd;              // the folder that holds the entry, open while visit runs
    std::string_view name;     // the entry's name in that folder
    std::string_view relative; // its path below the top folder, "/" between names
    PathKind kind;
};

enum class TreeVisit
{
    Continue,   // go on; for a folder, descend into it
    SkipFolder, // go on, but not into this folder
    Stop,
};

// Visits every entry below top depth first: in each folder, first its files and
// other names that are no folder, in the file system's order and as they are
// read, then each of its folders, each followed by the entries below it. A
// folder's names are never listed whole: only its folders' names are kept. Returns 0, or the first errno value met (a
// folder that could not be opened or read is skipped and the walk goes on). afterFolder, when given, is called for each
// folder once the walk has left it (with folderFd its parent), so a folder can be removed after its contents.
[[nodiscard]] int WalkFolderTree(const Path& top, const std::function<TreeVisit(const TreeEntry&)>& visit,
                                 const std::function<void(const TreeEntry&)>& afterFolder = {});

// Deletes everything below folder; the folder itself stays. What cannot be
// deleted stays in place, and so does every folder above it. Returns 0 or the
// first errno value met.
[[nodiscard]] int DeleteTreeContents(const Path& folder);
// DeleteTreeContents, then the folder itself.
[[nodiscard]] int RemoveTree(const Path& folder);

} // namespace platform
