// Descriptor-relative file and folder calls of the engine, in one place.
#include "platform/FolderHandles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// O_DIRECTORY turns anything but a folder into ENOTDIR, and O_NOFOLLOW refuses a link as the last
// part; O_CLOEXEC keeps the descriptor out of programs started with exec.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Turns a system call's 0 or -1 into 0 or errno, so it must wrap the call directly, before
// anything else can change errno.
int Result(int rc)
{
    return rc == 0 ? 0 : errno;
}

// out is replaced only on success; on failure it keeps whatever it held.
int Opened(int fd, FileHandle& out)
{
    if (fd < 0)
        return errno;
    out = FileHandle(fd);
    return 0;
}

} // namespace

int OpenFolder(const std::filesystem::path& path, FileHandle& out, bool lastMayBeLink)
{
    // With lastMayBeLink, O_NOFOLLOW is dropped and a link to a folder is followed, while
    // O_DIRECTORY still refuses a link to anything else.
    return Opened(::open(path.c_str(), lastMayBeLink ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : kFolderFlags), out);
}

int OpenFolderAt(int folderFd, const std::string& name, FileHandle& out)
{
    return Opened(::openat(folderFd, name.c_str(), kFolderFlags), out);
}

int MakeFolder(const std::filesystem::path& path, mode_t mode)
{
    return Result(::mkdir(path.c_str(), mode));
}

int MakeFolderAt(int folderFd, const std::string& name, mode_t mode)
{
    return Result(::mkdirat(folderFd, name.c_str(), mode));
}

int CreateNewFileAt(int folderFd, const std::string& name, mode_t mode, FileHandle& out, bool readBack)
{
    const int access = readBack ? O_RDWR : O_WRONLY;
    // O_CREAT with O_EXCL fails with EEXIST for any existing name, a dangling link included; the
    // umask still lowers mode.
    return Opened(::openat(folderFd, name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode), out);
}

int OpenForReadAt(int folderFd, const std::string& name, FileHandle& out)
{
    // Non-blocking, so that a FIFO planted there never holds the open.
    return Opened(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK), out);
}

int RenameAt(int folderFd, const std::string& from, const std::string& to)
{
    // Both names are relative to the same folder, and an existing to is replaced.
    return Result(::renameat(folderFd, from.c_str(), folderFd, to.c_str()));
}

int RemoveFileAt(int folderFd, const std::string& name)
{
    return Result(::unlinkat(folderFd, name.c_str(), 0));
}

int RemoveEmptyFolderAt(int folderFd, const std::string& name)
{
    // AT_REMOVEDIR removes only an empty folder; flag 0 above refuses one.
    return Result(::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR));
}

bool IsLinkAt(int folderFd, const std::string& name)
{
    struct stat st = {};
    // AT_SYMLINK_NOFOLLOW describes the link itself; a name that cannot be described counts as no
    // link.
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool MissingAt(int folderFd, const std::string& name)
{
    struct stat st = {};
    // Only ENOENT counts as missing: a dangling link is found, and a failure such as EACCES gives
    // false.
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

int OpenRegularFileAt(int folderFd, const std::string& name, FileHandle& out, std::uint64_t& size)
{
    FileHandle file;
    // The type is checked on the open descriptor, so the file judged is the one opened. A FIFO
    // opens without waiting and is then refused with EINVAL; out is untouched on any failure.
    if (const int rc = OpenForReadAt(folderFd, name, file))
        return rc;
    OpenFileInfo info;
    if (const int rc = InfoOf(file.Fd(), info))
        return rc;
    if (!info.regular)
        return EINVAL;
    size = info.size;
    out = std::move(file);
    return 0;
}

int InfoOf(int fd, OpenFileInfo& out)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return errno;
    out.regular = S_ISREG(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.owner = st.st_uid;
    out.mode = st.st_mode;
    return 0;
}

int CopyInKernel(int in, int out, std::uint64_t count, std::uint64_t& copied)
{
    // Null offsets use and advance both descriptors' own positions; copied is 0 on failure and at
    // the end of in.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, count, 0);
    copied = n > 0 ? static_cast<std::uint64_t>(n) : 0;
    return n < 0 ? errno : 0;
}

int CopyInKernelAt(int in, std::uint64_t& offset, int out, std::uint64_t count, std::uint64_t& copied)
{
    auto position = static_cast<off_t>(offset);
    // The kernel moves position, not in's own file position; offset then advances by copied, e.g.
    // 4096 plus 1000 gives 5096.
    const ssize_t n = ::copy_file_range(in, &position, out, nullptr, count, 0);
    copied = n > 0 ? static_cast<std::uint64_t>(n) : 0;
    offset += copied;
    return n < 0 ? errno : 0;
}

int SyncData(int fd)
{
    return Result(::fdatasync(fd));
}

int Sync(int fd)
{
    return Result(::fsync(fd));
}

int SetMode(int fd, mode_t mode)
{
    return Result(::fchmod(fd, mode));
}

int CutFile(int fd, std::uint64_t length)
{
    const auto end = static_cast<off_t>(length);
    // ftruncate leaves the position alone: a 100-byte file at position 100 cut to 40 would take
    // its next write at 100, leaving 60 zero bytes between.
    if (::ftruncate(fd, end) != 0 || ::lseek(fd, end, SEEK_SET) != end)
        return errno;
    return 0;
}

int EmptyFile(int fd)
{
    return CutFile(fd, 0);
}

int Duplicate(int fd, FileHandle& out)
{
    // The copy shares fd's position and status flags.
    return Opened(::dup(fd), out);
}

} // namespace platform
