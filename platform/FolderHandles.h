// Files and folders reached through an open folder's descriptor, never through a
// link: the calls the engine makes below its work folders and destinations.
// Each returns 0 or an errno value.
#pragma once

#include "platform/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace platform {

// Opens the folder at path; a link there is refused (ELOOP or ENOTDIR) unless
// the path's last part may be one (a destination the user named).
[[nodiscard]] int OpenFolder(const std::filesystem::path& path, FileHandle& out, bool lastMayBeLink = false);
// Opens the folder name in the folder folderFd, never through a link.
[[nodiscard]] int OpenFolderAt(int folderFd, const std::string& name, FileHandle& out);
// Makes the folder name in folderFd; EEXIST when something of that name is there.
[[nodiscard]] int MakeFolder(const std::filesystem::path& path, mode_t mode);
[[nodiscard]] int MakeFolderAt(int folderFd, const std::string& name, mode_t mode);
// Creates name in folderFd for writing (and reading back when asked); EEXIST
// when it is there already.
[[nodiscard]] int CreateNewFileAt(int folderFd, const std::string& name, mode_t mode, FileHandle& out,
                                  bool readBack = false);
// Opens name in folderFd for reading, never through a link (ELOOP for one).
[[nodiscard]] int OpenForReadAt(int folderFd, const std::string& name, FileHandle& out);
[[nodiscard]] int RenameAt(int folderFd, const std::string& from, const std::string& to);
[[nodiscard]] int RemoveFileAt(int folderFd, const std::string& name);
[[nodiscard]] int RemoveEmptyFolderAt(int folderFd, const std::string& name);
// Whether name in folderFd is a symbolic link.
[[nodiscard]] bool IsLinkAt(int folderFd, const std::string& name);
// Whether nothing at all (not even a link) is called name in folderFd.
[[nodiscard]] bool MissingAt(int folderFd, const std::string& name);
// Opens name in folderFd for reading when it is a regular file (never through a
// link); its size in size. ELOOP for a link, EINVAL for anything but a file.
[[nodiscard]] int OpenRegularFileAt(int folderFd, const std::string& name, FileHandle& out, std::uint64_t& size);

struct OpenFileInfo
{
    bool regular = false;
    std::uint64_t size = 0;
    uid_t owner = 0;
    mode_t mode = 0;
};
[[nodiscard]] int InfoOf(int fd, OpenFileInfo& out);

// Copies up to count bytes from in's current position to out's, in the page
// cache where the kernel can; copied says how many. EXDEV, EINVAL, ENOSYS and
// EOPNOTSUPP say the kernel cannot, and the caller reads and writes instead.
[[nodiscard]] int CopyInKernel(int in, int out, std::uint64_t count, std::uint64_t& copied);
// The same from in at offset (which moves on), to out's current position.
[[nodiscard]] int CopyInKernelAt(int in, std::uint64_t& offset, int out, std::uint64_t count, std::uint64_t& copied);

// The file's data (and for Sync its metadata) reach the disk.
[[nodiscard]] int SyncData(int fd);
[[nodiscard]] int Sync(int fd);
[[nodiscard]] int SetMode(int fd, mode_t mode);
// Cuts the file to length bytes and moves to its new end; EmptyFile cuts it to none.
[[nodiscard]] int CutFile(int fd, std::uint64_t length);
[[nodiscard]] int EmptyFile(int fd);
// A second descriptor of the same open file.
[[nodiscard]] int Duplicate(int fd, FileHandle& out);

} // namespace platform
