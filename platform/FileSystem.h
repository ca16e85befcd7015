// The file-system services the engine and the archive code rely on. Every call
// returns 0 or an errno value; none of them follows or creates a symbolic link
// in the last component of a path it is given.
#pragma once

#include "platform/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

using Path = std::filesystem::path;

// The result of opening something other than a regular file or a folder (a
// pipe, a device, a socket) as a file: no errno value says that.
inline constexpr int kNotRegularFile = -2;

// The system's text for an errno value (and for kNotRegularFile).
std::string ErrorText(int error);

// Opens an existing regular file for reading and takes a non-blocking exclusive
// lock on it, so a file another program holds locked fails (EWOULDBLOCK). A
// folder gives EISDIR, anything else that is no regular file kNotRegularFile;
// a pipe is never waited on.
[[nodiscard]] int OpenExclusiveForRead(const Path& path, FileHandle& out);
// Opens an existing regular file for reading, shared.
[[nodiscard]] int OpenForRead(const Path& path, FileHandle& out);
// Creates or truncates a regular file for writing (mode 0644 before umask).
[[nodiscard]] int CreateForWrite(const Path& path, FileHandle& out);
// Creates a new file with a unique name "<prefix>XXXXXX" in folder, for writing.
[[nodiscard]] int CreateUniqueFile(const Path& folder, const std::string& prefix, Path& created, FileHandle& out);

// Length of an open file.
[[nodiscard]] int FileLength(int fd, std::uint64_t& length);

// What a path is, without following a link there.
enum class PathKind
{
    Missing,
    File,
    Folder,
    Other
};
PathKind KindOf(const Path& path);

// Creates one folder (mode 0700 inside the private area, 0755 elsewhere is the
// caller's umask's business). An existing folder gives EEXIST; an existing file
// or link of that name gives ENOTDIR.
[[nodiscard]] int CreateFolder(const Path& path);
[[nodiscard]] int RemoveFolder(const Path& path);
[[nodiscard]] int RemoveFile(const Path& path);
[[nodiscard]] int RenameReplacing(const Path& from, const Path& to);
// Renames only when nothing has the new name, in one step, so a file made there
// by someone else in the meantime is never replaced: EEXIST then, and from stays.
// (On a file system with neither the no-replace flag nor links, such as FAT, the
// name is looked at just before an ordinary rename.)
[[nodiscard]] int RenameNotReplacing(const Path& from, const Path& to);
// Waits until the file's data is on the disk, so that a rename over an older file
// never leaves an empty file after a crash.
[[nodiscard]] int SyncToDisk(const Path& path);

// One name of a folder, in the file system's own order; "." and ".." are never given.
struct FolderEntry
{
    std::string name;
    PathKind kind;
};
// Calls visit for every name of the folder. Stops early when visit returns false.
[[nodiscard]] int EnumerateFolder(const Path& folder, const std::function<bool(const FolderEntry&)>& visit);
// The same over a folder already open; its descriptor stays open.
[[nodiscard]] int EnumerateFolderAt(int folderFd, const std::function<bool(const FolderEntry&)>& visit);

// The private per-user temporary folder: $TMPDIR (default /tmp) plus
// "/tavrel-deckmend-<uid>", created with mode 0700 and refused when it is a
// link, not a folder, or owned by someone else.
[[nodiscard]] int PrivateTempFolder(Path& out);

} // namespace platform
