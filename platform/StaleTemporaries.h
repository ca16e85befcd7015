// Temporary files and trees that outlive a killed process. Every temporary of
// ours holds an exclusive flock for as long as its owner uses it: a file on its
// own descriptor, a tree on a descriptor of its top folder. A later run removes
// those whose lock it can take, since their owner is gone. The removal can be
// held to a deadline, so a leftover of half a million files costs no run more
// than its share of time: what is left stays for a later sweep.
#pragma once

#include "platform/FileHandle.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Takes the owner's lock on an open file or folder; 0 or an errno value.
[[nodiscard]] int LockAsOwner(int fd);

// Opens a folder (never through a link) and takes the owner's lock on it.
[[nodiscard]] int OpenAndLockFolder(const std::filesystem::path& folder, FileHandle& out);

// A kind of leftover: the names beginning with prefix directly in the swept folder.
struct LeftoverKind
{
    enum class Owner : std::uint8_t
    {
        // Its owner holds its lock: it is left over once the lock is free and it
        // is old enough (an owner takes its lock just after creating it).
        Lock,
        // The decimal id of the process that owns it follows the prefix (then "."
        // or the end): it is left over once that process is gone.
        Process,
    };
    std::string prefix;
    Owner owner = Owner::Lock;
};

// When a sweep must end: at the deadline, or as soon as stop is set.
struct SweepLimit
{
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* stop = nullptr;

    [[nodiscard]] bool Reached() const;
};

// What a sweep removed, and what it had to leave for a later one.
struct SweepTally
{
    std::size_t cleared = 0; // leftovers removed whole
    std::size_t entries = 0; // files and folders removed, the leftovers' contents included
    std::size_t left = 0;    // leftovers found but left, whole or in part, when the limit came

    SweepTally& operator+=(const SweepTally& other);
};

// Removes the leftovers of the given kinds directly in folder until the limit is
// reached. A tree is removed from the bottom up, so one cut off by the limit is
// still a leftover, with less in it, for the next sweep; two sweeps may work on
// the same one. Entries in use stay. minimumAgeSeconds is lowered by tests only.
SweepTally SweepLeftovers(const std::filesystem::path& folder, std::span<const LeftoverKind> kinds,
                          long minimumAgeSeconds, const SweepLimit& limit);

// Removes, without a limit, every file or folder tree directly in folder whose
// name begins with prefix, whose owner's lock is free and which is at least ten
// seconds old. Entries in use stay. Returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view prefix,
                                   long minimumAgeSeconds = 10);

// Deletes the tree below folder, then folder itself, until the limit is reached;
// adds the files and folders it removed to removed. True when all of it went.
bool RemoveTreeWithin(const std::filesystem::path& folder, const SweepLimit& limit, std::size_t& removed);

} // namespace platform
