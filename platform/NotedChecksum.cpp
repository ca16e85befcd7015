// The note is one fixed record in the user namespace of extended attributes.
#include "platform/NotedChecksum.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace platform {

namespace {

constexpr const char* kAttribute = "user.deckmend.crc32";

// Written as raw bytes: 4 + 4 + 8 + 8 gives a 24-byte record without padding, and a reader accepts
// only exactly that length.
struct Note
{
    std::uint32_t crc = 0;
    std::uint32_t nanoseconds = 0; // of the last write
    std::int64_t seconds = 0;
    std::int64_t size = 0;
};

bool Describe(int fd, Note& note)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    note.size = info.st_size;
    note.seconds = info.st_mtim.tv_sec;
    note.nanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
    return true;
}

} // namespace

int NoteFileCrc(int fd, std::uint32_t crc)
{
    Note note;
    if (!Describe(fd, note))
        return errno != 0 ? errno : EINVAL;
    note.crc = crc;
    // Flag 0 creates the attribute or replaces an earlier note. Setting it changes the file's
    // change time, not its last-write time, so the note still matches.
    return ::fsetxattr(fd, kAttribute, &note, sizeof note, 0) == 0 ? 0 : errno;
}

std::optional<std::uint32_t> NotedFileCrc(int fd)
{
    Note noted;
    Note now;
    // No attribute, or one of any other length, gives nothing.
    if (::fgetxattr(fd, kAttribute, &noted, sizeof noted) != static_cast<ssize_t>(sizeof noted) || !Describe(fd, now))
        return std::nullopt;
    // Only size and last-write time are compared; a write keeping both would leave a stale sum.
    if (noted.size != now.size || noted.seconds != now.seconds || noted.nanoseconds != now.nanoseconds)
        return std::nullopt;
    return noted.crc;
}

} // namespace platform
