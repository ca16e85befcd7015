// Removing the temporaries of owners that are gone: whoever can take a
// temporary's lock knows that nobody holds it any more.
#include "platform/StaleTemporaries.h"

#include "platform/FolderTree.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// An owner takes its lock right after creating the temporary; a young one may
// be in that moment and is left alone.
bool OldEnough(int fd, long minimumAgeSeconds)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && std::time(nullptr) - st.st_ctim.tv_sec >= minimumAgeSeconds;
}

} // namespace

int LockAsOwner(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int OpenAndLockFolder(const std::filesystem::path& folder, FileHandle& out)
{
    FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.Valid())
        return errno;
    if (const int rc = LockAsOwner(handle.Fd()))
        return rc;
    out = std::move(handle);
    return 0;
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix, long minimumAgeSeconds)
{
    std::vector<FolderEntry> candidates;
    (void)EnumerateFolder(folder, [&](const FolderEntry& entry) {
        if (std::string_view(entry.name).substr(0, prefix.size()) == prefix)
            candidates.push_back(entry);
        return true;
    });
    std::size_t removed = 0;
    for (const FolderEntry& entry : candidates) {
        const std::filesystem::path path = folder / entry.name;
        FileHandle probe;
        if (entry.kind == PathKind::Folder) {
            if (OpenAndLockFolder(path, probe) != 0 || !OldEnough(probe.Fd(), minimumAgeSeconds))
                continue;
            // Held while the tree goes, so a new owner cannot take it meanwhile.
            if (RemoveTree(path) == 0)
                ++removed;
        } else if (entry.kind == PathKind::File) {
            probe = FileHandle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (!probe.Valid() || LockAsOwner(probe.Fd()) != 0 || !OldEnough(probe.Fd(), minimumAgeSeconds))
                continue;
            if (::unlink(path.c_str()) == 0)
                ++removed;
        }
    }
    return removed;
}

} // namespace platform
