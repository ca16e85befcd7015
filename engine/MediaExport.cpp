// Media export: pictures copied whole or not at all, through descriptors only.
#include "engine/MediaExport.h"

#include "platform/DiskSpace.h"
#include "platform/FileHandle.h"
#include "platform/FolderTree.h"
#include "platform/StaleTemporaries.h"
#include "platform/TemporaryFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::array<const char*, 6> kPictureExtensions = {"jpg", "bmp", "png", "gif", "emf", "jpeg"};
constexpr std::string_view kTemporaryPrefix = ".deckmend-";
// The free space is asked for again after each step of a copy.
constexpr std::uint64_t kCopyStep = std::uint64_t{1} << 20;
constexpr std::size_t kCopyBuffer = std::size_t{256} << 10;

std::atomic<unsigned> g_temporaryCounter{0};

bool IsPictureName(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), extension) != kPictureExtensions.end();
}

int CheckSpace(const MediaSpaceCheck& check, int fd, std::uint64_t more)
{
    return check ? check(fd, more) : platform::CheckFreeSpace(fd, more);
}

// A new file of ours in the media folder, locked as its owner's from the start.
int CreateTemporaryIn(int folderFd, std::string& name, platform::FileHandle& out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
               std::to_string(g_temporaryCounter.fetch_add(1));
        platform::FileHandle file(
            ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.Valid()) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (const int rc = platform::LockAsOwner(file.Fd())) {
            (void)::unlinkat(folderFd, name.c_str(), 0);
            return rc;
        }
        out = std::move(file);
        return 0;
    }
    return EEXIST;
}

// Copies all of source into target, keeping the free-space reserve each step.
int CopyData(int source, int target, std::uint64_t length, const MediaSpaceCheck& check)
{
    std::vector<unsigned char> buffer;
    std::uint64_t copied = 0;
    for (;;) {
        const std::uint64_t step = std::min(kCopyStep, length > copied ? length - copied : kCopyStep);
        if (const int rc = CheckSpace(check, target, step))
            return rc;
        // The kernel copies within the page cache; read and write where it cannot.
        ssize_t n = buffer.empty() ? ::copy_file_range(source, nullptr, target, nullptr, step, 0) : -1;
        if (n < 0 && buffer.empty()) {
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return errno;
            buffer.resize(kCopyBuffer);
        }
        if (!buffer.empty()) {
            n = 0;
            while (static_cast<std::uint64_t>(n) < step) {
                const std::int64_t got = platform::ReadAt(source, buffer.data(), buffer.size(), copied + n);
                if (got < 0)
                    return errno;
                if (got == 0)
                    break;
                if (const int rc =
                        platform::WriteAllAt(target, buffer.data(), static_cast<std::size_t>(got), copied + n))
                    return rc;
                n += got;
            }
        }
        if (n == 0)
            return 0;
        copied += static_cast<std::uint64_t>(n);
    }
}

// One picture: written under a temporary name, renamed over name when whole.
int CopyPicture(int fromFolderFd, const std::string& name, int mediaFolderFd, const std::filesystem::path& mediaFolder,
                const MediaSpaceCheck& check)
{
    platform::FileHandle source(::openat(fromFolderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!source.Valid())
        return errno;
    struct stat st = {};
    if (::fstat(source.Fd(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return ELOOP;
    std::string temporary;
    platform::FileHandle target;
    if (const int rc = CreateTemporaryIn(mediaFolderFd, temporary, target))
        return rc;
    platform::RegisteredTemporary registered(mediaFolder / temporary);
    int rc = CopyData(source.Fd(), target.Fd(), static_cast<std::uint64_t>(st.st_size), check);
    if (rc == 0 && ::fdatasync(target.Fd()) != 0)
        rc = errno;
    if (rc == 0 && ::renameat(mediaFolderFd, temporary.c_str(), mediaFolderFd, name.c_str()) != 0)
        rc = errno;
    if (rc != 0)
        (void)::unlinkat(mediaFolderFd, temporary.c_str(), 0);
    registered.Forget();
    // Closed only now: the lock marks the temporary as in use until it is gone.
    const int closed = target.Close();
    return rc != 0 ? rc : closed;
}

} // namespace

bool CopyMediaFiles(const std::filesystem::path& folder, int mediaFolderFd, const std::filesystem::path& mediaFolder,
                    std::vector<MediaCopyFailure>& failures, const MediaSpaceCheck& checkSpace)
{
    const std::size_t before = failures.size();
    const int rc = platform::WalkFolderTree(folder, [&](const platform::TreeEntry& entry) {
        if (entry.kind == platform::PathKind::File && IsPictureName(entry.name)) {
            if (const int error =
                    CopyPicture(entry.folderFd, std::string(entry.name), mediaFolderFd, mediaFolder, checkSpace))
                failures.push_back({std::string(entry.relative), error});
        }
        return platform::TreeVisit::Continue;
    });
    return rc == 0 && failures.size() == before;
}

MediaExportResult ExportMediaFolder(const std::filesystem::path& workFolder, const std::filesystem::path& destination,
                                    const std::string& folderName, const MediaSpaceCheck& checkSpace)
{
    MediaExportResult result;
    platform::FileHandle destinationFd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!destinationFd.Valid()) {
        result.folderError = errno;
        return result;
    }
    if (::mkdirat(destinationFd.Fd(), folderName.c_str(), 0755) != 0 && errno != EEXIST) {
        result.folderError = errno;
        return result;
    }
    platform::FileHandle media(
        ::openat(destinationFd.Fd(), folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!media.Valid()) {
        // A link there is ELOOP, a file ENOTDIR: neither is our folder.
        result.folderError = errno;
        struct stat st = {};
        if (::fstatat(destinationFd.Fd(), folderName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            result.folderError = ELOOP;
        return result;
    }
    const std::filesystem::path mediaFolder = destination / folderName;
    if (!CopyMediaFiles(workFolder, media.Fd(), mediaFolder, result.failures, checkSpace) && result.failures.empty())
        result.walkError = EIO;
    // Only an empty folder can be removed: then nothing was copied.
    result.removedEmpty = ::unlinkat(destinationFd.Fd(), folderName.c_str(), AT_REMOVEDIR) == 0;
    return result;
}
