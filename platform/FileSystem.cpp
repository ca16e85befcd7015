// The file-system services: opening, creating, folders, enumeration, copying, the private temporary folder.
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The fallback copy reads and writes 1 MiB at a time.
constexpr std::size_t kCopyChunk = 1 << 20;

// O_NOFOLLOW makes a link as the last component fail (ELOOP); from the handle on, every early
// return closes the descriptor.
int OpenRegular(const Path& path, int flags, FileHandle& out)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
    // cleared again once the file is known to be regular.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    FileHandle handle(fd);
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // FIFOs, sockets and devices get the module's own code, which ErrorText turns into text since
    // strerror does not know it.
    if (!S_ISREG(st.st_mode))
        return kNotRegularFile;
    // Only O_NONBLOCK is cleared; the other status flags are kept.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return errno;
    out = std::move(handle);
    return 0;
}

} // namespace

std::string ErrorText(int error)
{
    if (error == kNotRegularFile)
        return "Not a regular file";
    return std::strerror(error);
}

int OpenExclusiveForRead(const Path& path, FileHandle& out)
{
    FileHandle handle;
    if (const int rc = OpenRegular(path, O_RDONLY, handle))
        return rc;
    // With LOCK_NB a file already flock'ed elsewhere fails at once with EWOULDBLOCK; the lock
    // lasts as long as the descriptor.
    if (::flock(handle.Fd(), LOCK_EX | LOCK_NB) != 0)
        return errno;
    out = std::move(handle);
    return 0;
}

int OpenForRead(const Path& path, FileHandle& out)
{
    return OpenRegular(path, O_RDONLY, out);
}

int CreateForWrite(const Path& path, FileHandle& out)
{
    // O_TRUNC empties an existing file as it opens; a link as the last component is refused.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    out = FileHandle(fd);
    return 0;
}

int CreateNewFile(const Path& path, FileHandle& out)
{
    // O_EXCL fails with EEXIST when the name exists at all, a dangling link included; the 0666
    // mode is further cut by the umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    out = FileHandle(fd);
    return 0;
}

int CreateUniqueFile(const Path& folder, const std::string& prefix, Path& created, FileHandle& out)
{
    // mkostemp rewrites the six X characters in place, so it needs this writable, NUL-terminated
    // copy; the new name is read back from it and the file is created with mode 0600.
    std::string pattern = (folder / (prefix + "XXXXXX")).native();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    created = Path(buffer.data());
    out = FileHandle(fd);
    return 0;
}

int FileLength(int fd, std::uint64_t& length)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return errno;
    length = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

PathKind KindOf(const Path& path)
{
    struct stat st = {};
    // lstat reports a link itself as Other, never its target; any failure, not only a missing
    // name, reads as Missing.
    if (::lstat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

int CreateFolder(const Path& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return 0;
    const int error = errno;
    // An existing folder is reported as EEXIST; ENOTDIR only when the name is taken by a file,
    // link or other entry.
    if (error == EEXIST && KindOf(path) != PathKind::Folder)
        return ENOTDIR;
    return error;
}

int RemoveFolder(const Path& path)
{
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const Path& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int RenameReplacing(const Path& from, const Path& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameNotReplacing(const Path& from, const Path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL or ENOSYS mean the flag is not supported; any other error, EEXIST included, is
    // returned as it is.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a new link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        (void)::unlink(from.c_str());
        return 0;
    }
    // EPERM, EOPNOTSUPP and EMLINK mean links cannot be made there, so the last fallback is tried;
    // any other error is returned.
    if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK))
        return errno;
    // Nor links (FAT): look, then rename; only this last step can race.
    struct stat st = {};
    // lstat also counts a link at the target name as taken.
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int SyncToDisk(const Path& path)
{
    FileHandle file;
    if (const int rc = OpenForRead(path, file))
        return rc;
    // The file must be regular (OpenForRead); fdatasync writes its data and only the metadata
    // needed to read it back.
    return ::fdatasync(file.Fd()) == 0 ? 0 : errno;
}

int EnumerateFolderAt(int folderFd, const std::function<bool(const FolderEntry&)>& visit)
{
    // The listing reads through a descriptor of its own, so the caller's stays
    // open and keeps its position.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return errno;
    // fdopendir takes over listFd and closedir closes it; only when fdopendir fails is it closed
    // by hand.
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    int result = 0;
    for (;;) {
        // errno is cleared so that a null from readdir tells the end (0) apart from an error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            result = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The listing's own type saves a look at each of a million files; only
        // a file system that does not give it is asked name by name.
        PathKind kind = entry->d_type == DT_REG   ? PathKind::File
                        : entry->d_type == DT_DIR ? PathKind::Folder
                                                  : PathKind::Other;
        struct stat st = {};
        // The name is looked up relative to folderFd without following links; if fstatat fails the
        // entry stays Other, as links always do.
        if (entry->d_type == DT_UNKNOWN && ::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode))
                kind = PathKind::File;
            else if (S_ISDIR(st.st_mode))
                kind = PathKind::Folder;
        }
        // A visitor returning false ends the listing early, and 0 is still returned.
        if (!visit(FolderEntry{name, kind}))
            break;
    }
    ::closedir(dir);
    return result;
}

int EnumerateFolder(const Path& folder, const std::function<bool(const FolderEntry&)>& visit)
{
    // A link to a folder fails with ELOOP and a file with ENOTDIR; the handle closes after the
    // listing.
    FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.Valid())
        return errno;
    return EnumerateFolderAt(handle.Fd(), visit);
}

int CopyFile(const Path& from, const Path& to)
{
    FileHandle source;
    if (const int rc = OpenForRead(from, source))
        return rc == EINVAL ? ELOOP : rc;
    // Through lstat, a link at the target is refused with ELOOP and a folder with EISDIR; a
    // missing or regular target goes on and is emptied.
    if (KindOf(to) == PathKind::Other || KindOf(to) == PathKind::Folder)
        return KindOf(to) == PathKind::Folder ? EISDIR : ELOOP;
    FileHandle target;
    if (const int rc = CreateForWrite(to, target))
        return rc;
    std::uint64_t length = 0;
    if (const int rc = FileLength(source.Fd(), length))
        return rc;
    // The kernel copies within the page cache; fall back to read and write where
    // the file systems do not support that.
    std::uint64_t copied = 0;
    while (copied < length) {
        // With null offsets both file positions advance; copied counts the same bytes.
        const ssize_t n = ::copy_file_range(source.Fd(), nullptr, target.Fd(), nullptr, length - copied, 0);
        // An error or 0 (e.g. file systems that cannot do it) leaves the rest to the fallback,
        // which goes on from copied.
        if (n <= 0)
            break;
        copied += static_cast<std::uint64_t>(n);
    }
    if (copied < length) {
        std::vector<unsigned char> buffer(kCopyChunk);
        // The fallback reads until the end of the file, so bytes appended after the length was
        // taken are copied as well.
        for (;;) {
            const std::int64_t n = ReadAt(source.Fd(), buffer.data(), buffer.size(), copied);
            if (n < 0)
                return errno;
            if (n == 0)
                break;
            if (const int rc = WriteAllAt(target.Fd(), buffer.data(), static_cast<std::size_t>(n), copied))
                return rc;
            copied += static_cast<std::uint64_t>(n);
        }
    }
    // The close result is returned so that a write error that shows only at close is not lost.
    return target.Close();
}

int PrivateTempFolder(Path& out)
{
    const char* base = std::getenv("TMPDIR");
    // TMPDIR unset or empty falls back to /tmp.
    Path folder = (base != nullptr && *base != '\0') ? Path(base) : Path("/tmp");
    folder /= "tavrel-deckmend-" + std::to_string(::getuid());
    // One folder per user id; EEXIST is accepted, and the existing entry is then checked to be a
    // real folder owned by this user.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st = {};
    if (::lstat(folder.c_str(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != ::getuid())
        return EPERM;
    // Group and other bits are dropped, e.g. a 0755 folder becomes 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return errno;
    out = folder;
    return 0;
}

int CreateOpcTempFile(Path& created, FileHandle& out)
{
    Path folder;
    if (const int rc = PrivateTempFolder(folder))
        return rc;
    return CreateUniqueFile(folder, "OPC", created, out);
}

} // namespace platform
