// The work area: one folder per repaired file below the work root, holding the
// file's salvaged entries as plain files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/FileHandle.h"

// The name of the window's work root in the private temporary folder.
inline constexpr std::string_view kDefaultWorkRootName = "ImpTmp";

// The window's work root: "ImpTmp" in the private temporary folder. Empty when
// the private folder cannot be had. (The command line chooses its own.)
std::filesystem::path DefaultWorkRoot();
// The same, with the reason when there is none: 0 or an errno value.
[[nodiscard]] int DefaultWorkRoot(std::filesystem::path& root);

// The work folder of the listed file at position row: its file name followed by
// the position in decimal ("talk.odp2"). A name that ends in a digit or in "#"
// gets a "#" before the position ("backup1#0"), so that no two rows share a
// folder: "a.odp1" in row 0 and "a.odp" in row 10 would both be "a.odp10".
// A name too long for a folder with its position is shortened first
// (ShortenedName). Every place that forms a work folder name goes through this
// function. An empty root gives an empty path.
[[nodiscard]] std::filesystem::path WorkFolderOf(const std::filesystem::path& root, std::u16string_view listedPath,
                                                 int row);
// The same for a file name given as bytes (a name that is not UTF-8 stays as it is).
[[nodiscard]] std::filesystem::path WorkFolderOfName(const std::filesystem::path& root, std::string fileName, int row);

// Creates the work folder of one file, which must not exist yet, readable by
// its owner only, and opens it; everything below it is then reached through
// that descriptor, so a link planted in a shared work root in its place is
// never followed. 0 or an errno value.
[[nodiscard]] int CreateWorkFolder(const std::filesystem::path& folder, platform::FileHandle& out);
// A path that reaches the opened folder through its descriptor, never through
// the names above it.
[[nodiscard]] std::filesystem::path PathThroughHandle(const platform::FileHandle& folder);
// The file name of a listed path: the text after its last separator.
std::u16string FileNameOf(std::u16string_view listedPath);

// Deletes everything below folder; the folder itself stays. Links are removed,
// never followed. Failures leave what could not be deleted in place.
void DeleteFolderTree(const std::filesystem::path& folder);

// Deletes the work root's tree and removes the work root itself. (Set-aside
// work roots whose process ended first are left to the sweep of leftovers.)
void ClearWorkRoot(const std::filesystem::path& root);

// Moves the work root aside, beside it under a name of this process's own
// ("ImpTmp.discarded.<pid>.<n>"), so that a fresh work root can be used at once
// while the old tree is deleted on another thread with DeleteSetAside. Returns
// where it went; empty when there is no work root or it could not be moved.
std::filesystem::path SetAsideWorkRoot(const std::filesystem::path& root);
// The beginning of the names of root's set-aside copies, before the process id.
[[nodiscard]] std::string SetAsidePrefix(const std::filesystem::path& root);
// Deletes a work root that was set aside, with everything below it.
void DeleteSetAside(const std::filesystem::path& setAside);
