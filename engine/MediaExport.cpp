// Media export: pictures copied whole or not at all, through descriptors only.
#include "engine/MediaExport.h"

#include "platform/DiskSpace.h"
#include "platform/FileHandle.h"
#include "platform/FolderHandles.h"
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

// Matched against the text after the last dot, lowered to ASCII lower case, so "Photo.JPEG" counts
// but "shot.jpg.bak" and "notes" (no dot) do not.
constexpr std::array<const char*, 6> kPictureExtensions = {"jpg", "bmp", "png", "gif", "emf", "jpeg"};
// Each temporary name is this prefix, the process id, a dash and a counter value, so the files
// this code makes in a media folder can be told apart from pictures.
constexpr std::string_view kTemporaryPrefix = ".deckmend-";
// The free space is asked for again after each step of a copy.
constexpr std::uint64_t kCopyStep = std::uint64_t{1} << 20;
// The read-write buffer holds 256 KiB and is allocated only once the kernel copy has refused these
// files.
constexpr std::size_t kCopyBuffer = std::size_t{256} << 10;

// Shared by every call in the process; fetch_add gives each attempt its own suffix, so concurrent
// exports in one process do not pick the same name.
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

// An empty check falls back to the platform's free-space reserve for fd; any nonzero result is an
// errno value that ends the copy.
int CheckSpace(const MediaSpaceCheck& check, int fd, std::uint64_t more)
{
    return check ? check(fd, more) : platform::CheckFreeSpace(fd, more);
}

// A new file of ours in the media folder, locked as its owner's from the start.
int CreateTemporaryIn(int folderFd, std::string& name, platform::FileHandle& out)
{
    // At most 100 names are tried: only EEXIST moves on to the next counter value, any other error
    // returns at once, and 100 collisions in a row give EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
               std::to_string(g_temporaryCounter.fetch_add(1));
        platform::FileHandle file;
        if (const int rc = platform::CreateNewFileAt(folderFd, name, 0644, file)) {
            if (rc == EEXIST)
                continue;
            return rc;
        }
        // If the lock fails, the new file is unlinked, so no temporary without the lock stays in
        // the folder.
        if (const int rc = platform::LockAsOwner(file.Fd())) {
            (void)platform::RemoveFileAt(folderFd, name);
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
        // Example: for a length of 2621440 the steps are 1048576, 1048576 and 524288. Once copied
        // reaches length, the step is kCopyStep again, so bytes added to the source after its size
        // was taken are still copied, with their space checked.
        const std::uint64_t step = std::min(kCopyStep, length > copied ? length - copied : kCopyStep);
        if (const int rc = CheckSpace(check, target, step))
            return rc;
        // The kernel copies within the page cache; read and write where it cannot.
        std::int64_t n = 0;
        if (buffer.empty()) {
            // This copied shadows the outer one and receives only the bytes the kernel moved in
            // this step.
            std::uint64_t copied = 0;
            const int rc = platform::CopyInKernel(source, target, step, copied);
            // Only these errors mean the kernel cannot copy between these two files. They switch
            // the copy to the buffer, and this step is redone there from offset copied; any other
            // error ends the copy.
            if (rc != 0 && rc != EXDEV && rc != EINVAL && rc != ENOSYS && rc != EOPNOTSUPP)
                return rc;
            if (rc != 0)
                buffer.resize(kCopyBuffer);
            n = static_cast<std::int64_t>(copied);
        }
        // Once the buffer exists the kernel copy is not tried again for this file. ReadAt and
        // WriteAllAt take absolute offsets, so the descriptors' own file positions do not matter.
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
        // A step that moved nothing is the end of the source and the only successful exit; an
        // empty source costs one checked step.
        if (n == 0)
            return 0;
        copied += static_cast<std::uint64_t>(n);
    }
}

// One picture: written under a temporary name, renamed over name when whole.
int CopyPicture(int fromFolderFd, const std::string& name, int mediaFolderFd, const std::filesystem::path& mediaFolder,
                const MediaSpaceCheck& check)
{
    platform::FileHandle source;
    if (const int rc = platform::OpenForReadAt(fromFolderFd, name, source))
        return rc;
    platform::OpenFileInfo info;
    if (const int rc = platform::InfoOf(source.Fd(), info))
        return rc;
    // A source that is not a regular file is refused before any temporary is made.
    if (!info.regular)
        return ELOOP;
    std::string temporary;
    platform::FileHandle target;
    if (const int rc = CreateTemporaryIn(mediaFolderFd, temporary, target))
        return rc;
    // The temporary's path stays registered while it can exist under that name and is forgotten
    // once it has been renamed or removed.
    platform::RegisteredTemporary registered(mediaFolder / temporary);
    int rc = CopyData(source.Fd(), target.Fd(), info.size, check);
    // The data is synced before the rename, so the picture's name never points at data that has
    // not reached the disk.
    if (rc == 0)
        rc = platform::SyncData(target.Fd());
    if (rc == 0)
        rc = platform::RenameAt(mediaFolderFd, temporary, name);
    if (rc != 0)
        (void)platform::RemoveFileAt(mediaFolderFd, temporary);
    registered.Forget();
    // Closed only now: the lock marks the temporary as in use until it is gone.
    const int closed = target.Close();
    // A copy, sync or rename error takes precedence over an error from closing.
    return rc != 0 ? rc : closed;
}

} // namespace

bool CopyMediaFiles(const std::filesystem::path& folder, int mediaFolderFd, const std::filesystem::path& mediaFolder,
                    std::vector<MediaCopyFailure>& failures, const MediaSpaceCheck& checkSpace)
{
    // failures may already hold entries; only those added by this walk make the result false.
    const std::size_t before = failures.size();
    const int rc = platform::WalkFolderTree(folder, [&](const platform::TreeEntry& entry) {
        if (entry.kind == platform::PathKind::File && IsPictureName(entry.name)) {
            if (const int error =
                    CopyPicture(entry.folderFd, std::string(entry.name), mediaFolderFd, mediaFolder, checkSpace))
                failures.push_back({std::string(entry.relative), error});
        }
        // The walk always continues, so one picture that fails does not stop the others from being
        // copied.
        return platform::TreeVisit::Continue;
    });
    return rc == 0 && failures.size() == before;
}

MediaExportResult ExportMediaFolder(const std::filesystem::path& workFolder, const std::filesystem::path& destination,
                                    const std::string& folderName, const MediaSpaceCheck& checkSpace)
{
    MediaExportResult result;
    platform::FileHandle destinationFd;
    if ((result.folderError = platform::OpenFolder(destination, destinationFd, true)) != 0)
        return result;
    // EEXIST is accepted so that an existing folder is reused; whether that name really is a
    // folder is settled when it is opened below.
    if (const int rc = platform::MakeFolderAt(destinationFd.Fd(), folderName, 0755); rc != 0 && rc != EEXIST) {
        result.folderError = rc;
        return result;
    }
    platform::FileHandle media;
    if (const int rc = platform::OpenFolderAt(destinationFd.Fd(), folderName, media)) {
        // A link there is ELOOP, a file ENOTDIR: neither is our folder.
        result.folderError = platform::IsLinkAt(destinationFd.Fd(), folderName) ? ELOOP : rc;
        return result;
    }
    const std::filesystem::path mediaFolder = destination / folderName;
    // walkError is set only when the call failed without listing any picture, that is, when the
    // walk itself failed.
    if (!CopyMediaFiles(workFolder, media.Fd(), mediaFolder, result.failures, checkSpace) && result.failures.empty())
        result.walkError = EIO;
    // Only an empty folder can be removed: then nothing was copied.
    result.removedEmpty = platform::RemoveEmptyFolderAt(destinationFd.Fd(), folderName) == 0;
    return result;
}
