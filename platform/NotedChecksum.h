// A file's CRC-32 noted beside its data, in an extended attribute, by whoever
// summed the data as it wrote it, so that a later reader can take the sum
// instead of reading the whole file again. The note holds the file's size and
// last-write time, and counts only while both are unchanged; a file system
// without extended attributes keeps no note, and the reader sums as before.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Notes crc as the sum of the open file's whole data as it stands now. 0 or an errno value.
int NoteFileCrc(int fd, std::uint32_t crc);

// The sum noted on the open file, when its size and last-write time are still
// those of the note; nothing otherwise.
[[nodiscard]] std::optional<std::uint32_t> NotedFileCrc(int fd);

} // namespace platform
