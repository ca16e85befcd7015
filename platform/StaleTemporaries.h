// Temporary files and trees that outlive a killed process. Every temporary of
// ours holds an exclusive flock for as long as its owner uses it: a file on its
// own descriptor, a tree on a descriptor of its top folder. A later run removes
// those whose lock it can take, since their owner is gone.
#pragma once

#include "platform/FileHandle.h"

#include <filesystem>
#include <string_view>

namespace platform {

// Takes the owner's lock on an open file or folder; 0 or an errno value.
[[nodiscard]] int LockAsOwner(int fd);

// Opens a folder (never through a link) and takes the owner's lock on it.
[[nodiscard]] int OpenAndLockFolder(const std::filesystem::path& folder, FileHandle& out);

// Removes every file or folder tree directly in folder whose name begins with
// prefix, whose owner's lock is free and which is at least ten seconds old (an
// owner takes its lock just after creating it). Entries in use stay. Returns how
// many were removed.
// minimumAgeSeconds is for tests.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix,
                                   long minimumAgeSeconds = 10);

} // namespace platform
