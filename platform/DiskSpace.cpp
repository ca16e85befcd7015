// The free-space reserve, read with fstatvfs on an open file or folder.
#include "platform/DiskSpace.h"

#include <algorithm>
#include <cerrno>
#include <sys/statvfs.h>

namespace platform {

namespace {

constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 30;
constexpr std::uint64_t kReservePercent = 5;

} // namespace

std::uint64_t FreeSpaceReserve(std::uint64_t totalBytes)
{
    return std::min(kMaxReserve, totalBytes / 100 * kReservePercent);
}

int CheckFreeSpace(int fd, std::uint64_t more)
{
    struct statvfs vfs = {};
    if (::fstatvfs(fd, &vfs) != 0)
        return errno;
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    const std::uint64_t total = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
    // Space an unprivileged user may use: a root process must not eat the
    // blocks the file system keeps for root either.
    const std::uint64_t available = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
    const std::uint64_t reserve = FreeSpaceReserve(total);
    if (available < reserve || available - reserve < more)
        return ENOSPC;
    return 0;
}

} // namespace platform
