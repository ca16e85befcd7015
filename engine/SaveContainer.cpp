// Saving one repaired file: the names a job used, the container and the media folder.
#include "engine/SaveContainer.h"

#include "engine/MediaExport.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"
#include "platform/StaleTemporaries.h"
#include "platform/TemporaryFiles.h"

#include <cerrno>

namespace {

constexpr std::string_view kTemporaryPrefix = ".deckmend-";

// A short name of our own in the destination folder, whatever the length of the
// container's name, created and locked as its owner's before anyone can see it.
int CreateTemporaryBeside(const std::filesystem::path& containerPath, std::filesystem::path& temporary,
                          platform::FileHandle& file)
{
    if (const int rc =
            platform::CreateUniqueFile(containerPath.parent_path(), std::string(kTemporaryPrefix), temporary, file))
        return rc;
    int rc = platform::LockAsOwner(file.Fd());
    // mkostemp gives 0600; a saved presentation is an ordinary file.
    if (rc == 0)
        rc = platform::SetMode(file.Fd(), 0644);
    if (rc != 0) {
        (void)platform::RemoveFile(temporary);
        file = platform::FileHandle();
    }
    return rc;
}

// "talk.odp" numbered n: "talk (n).odp"; a name without an extension gets the
// number at its end.
std::string NumberedName(const std::string& name, int n)
{
    if (n == 1)
        return name;
    const std::string number = " (" + std::to_string(n) + ")";
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

} // namespace

SavedNames::Claimed SavedNames::Claim(const std::string& name, std::size_t maxBytes)
{
    std::lock_guard lock(m_mutex);
    for (int n = 1;; ++n) {
        const std::string numbered = NumberedName(name, n);
        std::string candidate = ShortenedName(numbered, maxBytes);
        if (m_used.insert(candidate).second)
            return Claimed{std::move(candidate), n > 1, numbered.size() > maxBytes};
    }
}

void PrepareDestination(const std::filesystem::path& destination)
{
    (void)platform::RemoveStaleTemporaries(destination, kTemporaryPrefix);
}

SaveReport SaveWorkFolder(const SaveRequest& request, SavedNames& names)
{
    SaveReport report;
    const SavedNames::Claimed claimed = names.Claim(request.fileName, kMaxNameBytes - kContainerPrefix.size());
    const std::string& savedName = claimed.name;
    report.renamed = claimed.numbered;
    report.shortened = claimed.shortened;
    report.container = request.destination / (std::string(kContainerPrefix) + savedName);
    // A missing work folder would give an empty container that looks like a saved file.
    ZipFolderResult written;
    ZipWriterOptions options;
    if (request.stop != nullptr)
        options.stopRequested = [stop = request.stop] { return stop->StopRequested(); };
    if (platform::KindOf(request.workFolder) == platform::PathKind::Folder)
        written = WriteContainer(request.workFolder, report.container, options, request.replaceExisting);
    else
        written.error = ENOENT;
    report.written = written.written;
    report.error = written.error;
    report.keptExisting = !written.written && written.error == EEXIST && !request.replaceExisting;
    for (const ZipLeftOut& refused : written.leftOut)
        report.leftOut.push_back(LeftOutEntry{refused.name, refused.error});
    // A container kept as it was keeps its media folder as it was too.
    if (!request.media || report.keptExisting || report.error == ECANCELED)
        return report;
    report.media.wanted = true;
    const std::string mediaName =
        ShortenedName(savedName, kMaxNameBytes - kMediaSuffix.size()) + std::string(kMediaSuffix);
    report.media.shortened = mediaName.size() < savedName.size() + kMediaSuffix.size();
    report.media.folder = request.destination / mediaName;
    const MediaExportResult media = ExportMediaFolder(request.workFolder, request.destination, mediaName);
    report.media.folderError = media.folderError;
    report.media.removedEmpty = media.removedEmpty;
    for (const MediaCopyFailure& failure : media.failures)
        report.media.failures.push_back(MediaReport::Failure{failure.name, failure.error});
    return report;
}

ZipFolderResult WriteContainer(const std::filesystem::path& workFolder, const std::filesystem::path& containerPath,
                               const ZipWriterOptions& options, bool replace)
{
    ZipFolderResult result;
    std::filesystem::path temporary;
    platform::FileHandle file;
    if ((result.error = CreateTemporaryBeside(containerPath, temporary, file)) != 0)
        return result;
    platform::RegisteredTemporary registered(temporary);
    // A second descriptor keeps the owner's lock after the writer closes its own,
    // until the file has its final name or is gone.
    platform::FileHandle lock;
    if (const int rc = platform::Duplicate(file.Fd(), lock)) {
        result.error = rc;
    } else {
        CFolderZipper zipper(options);
        result = zipper.ZipFolder(workFolder, std::move(file));
    }
    if (result.written) {
        if (const int rc = platform::Sync(lock.Fd()))
            result = {false, rc, std::move(result.leftOut)};
    }
    if (result.written && platform::KindOf(containerPath) == platform::PathKind::Folder)
        result = {false, EISDIR, std::move(result.leftOut)};
    if (result.written) {
        if (const int rc = replace ? platform::RenameReplacing(temporary, containerPath)
                                   : platform::RenameNotReplacing(temporary, containerPath))
            result = {false, rc, std::move(result.leftOut)};
    }
    if (!result.written)
        (void)platform::RemoveFile(temporary);
    registered.Forget();
    return result;
}
