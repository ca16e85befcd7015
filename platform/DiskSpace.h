// The free-space reserve: no write of ours may leave the file system with less
// than 1 GiB free, or 5 % of its size where that is smaller.
#pragma once

#include <cstdint>

namespace platform {

// The bytes that must stay free on a file system of this total size.
[[nodiscard]] std::uint64_t FreeSpaceReserve(std::uint64_t totalBytes);

// 0 when `more` bytes can still be written to the file system that holds fd
// without going below the reserve; ENOSPC when they cannot; another errno value
// when the file system cannot be asked.
[[nodiscard]] int CheckFreeSpace(int fd, std::uint64_t more);

} // namespace platform
