// Finds the central directory through the end record at the end of a file, and
// through the ZIP64 end record and its locator when the end record's count,
// size or offset are marked as held there.
#pragma once

#include <cstdint>
#include <optional>

class ScanReader;

// Where the central directory lies: [offset, offset + size).
struct DirectoryPlace
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The central directory the end record names, when a first record's signature
// is where it says. A directory moved by damage before it (bytes cut out or
// inserted) is found all the same: it ends where the end record (or the ZIP64
// end record) begins, so its size alone places it.
[[nodiscard]] std::optional<DirectoryPlace> FindDirectoryByEndRecord(ScanReader& reader);
