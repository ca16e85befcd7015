// Removing the temporaries of owners that are gone: whoever can take a
// temporary's lock, or finds its process gone, knows that nobody uses it any more.
#include "platform/StaleTemporaries.h"

#include "platform/FolderTree.h"

#include <cerrno>
#include <csignal>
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

// Whether the process whose id follows the prefix in name has ended. This
// process's own leftovers are its own to remove.
bool OwnerProcessGone(std::string_view name, std::size_t prefixSize)
{
    pid_t pid = 0;
    std::size_t i = prefixSize;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100'000'000; ++i)
        pid = pid * 10 + (name[i] - '0');
    if (i == prefixSize || pid <= 0 || (i < name.size() && name[i] != '.') || pid == ::getpid())
        return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

const LeftoverKind* KindOf(std::string_view name, std::span<const LeftoverKind> kinds)
{
    for (const LeftoverKind& kind : kinds) {
        if (name.substr(0, kind.prefix.size()) == kind.prefix)
            return &kind;
    }
    return nullptr;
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

bool SweepLimit::Reached() const
{
    return (stop != nullptr && stop->load(std::memory_order_relaxed)) || std::chrono::steady_clock::now() >= deadline;
}

SweepTally& SweepTally::operator+=(const SweepTally& other)
{
    cleared += other.cleared;
    entries += other.entries;
    left += other.left;
    return *this;
}

bool RemoveTreeWithin(const std::filesystem::path& folder, const SweepLimit& limit, std::size_t& removed)
{
    bool cut = false;
    (void)WalkFolderTree(
        folder,
        [&](const TreeEntry& entry) {
            if (limit.Reached()) {
                cut = true;
                return TreeVisit::Stop;
            }
            if (entry.kind != PathKind::Folder && ::unlinkat(entry.folderFd, std::string(entry.name).c_str(), 0) == 0)
                ++removed;
            return TreeVisit::Continue;
        },
        [&](const TreeEntry& entry) {
            if (::unlinkat(entry.folderFd, std::string(entry.name).c_str(), AT_REMOVEDIR) == 0)
                ++removed;
        });
    if (cut)
        return false;
    if (::rmdir(folder.c_str()) == 0)
        ++removed;
    else if (errno != ENOENT) // another sweep may have finished it
        return false;
    return true;
}

SweepTally SweepLeftovers(const std::filesystem::path& folder, std::span<const LeftoverKind> kinds,
                          long minimumAgeSeconds, const SweepLimit& limit)
{
    // Only the folder's own names are listed: a leftover's contents are met as it goes.
    std::vector<FolderEntry> candidates;
    (void)EnumerateFolder(folder, [&](const FolderEntry& entry) {
        if (KindOf(entry.name, kinds) != nullptr)
            candidates.push_back(entry);
        return true;
    });
    SweepTally tally;
    for (const FolderEntry& entry : candidates) {
        const LeftoverKind& kind = *KindOf(entry.name, kinds);
        const std::filesystem::path path = folder / entry.name;
        const bool tree = entry.kind == PathKind::Folder;
        if (!tree && entry.kind != PathKind::File)
            continue;
        // Once its lock was free, no owner will take it again (a new temporary
        // never gets the name of one that still exists), so it is let go at once:
        // a sweep that is slow, or starved of time, then never keeps another
        // sweep from the same leftover.
        FileHandle probe;
        if (kind.owner == LeftoverKind::Owner::Process) {
            if (!OwnerProcessGone(entry.name, kind.prefix.size()))
                continue;
        } else {
            if (tree)
                (void)OpenAndLockFolder(path, probe);
            else
                probe = FileHandle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (!probe.Valid() || (!tree && LockAsOwner(probe.Fd()) != 0) || !OldEnough(probe.Fd(), minimumAgeSeconds))
                continue;
        }
        probe = FileHandle();
        if (limit.Reached()) {
            ++tally.left;
        } else if (tree) {
            ++(RemoveTreeWithin(path, limit, tally.entries) ? tally.cleared : tally.left);
        } else if (::unlink(path.c_str()) == 0) {
            ++tally.cleared;
            ++tally.entries;
        }
    }
    return tally;
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix, long minimumAgeSeconds)
{
    const LeftoverKind kinds[] = {{std::string(prefix), LeftoverKind::Owner::Lock}};
    return SweepLeftovers(folder, kinds, minimumAgeSeconds, SweepLimit{}).cleared;
}

} // namespace platform
