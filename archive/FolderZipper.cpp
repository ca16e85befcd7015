// Folder packer: a depth-first walk of a work folder into one container.

#include "archive/FolderZipper.h"

#include "platform/FolderTree.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::string_view kMediaTypeName = "mimetype";

// Every regular file below top in the order they are added: the root "mimetype"
// first, then the rest depth first. Names keep the bytes they have on disk:
// widened one byte to one code unit, the writer turns them back unchanged.
int ListFiles(const std::filesystem::path& top, std::vector<ZipWriterSource>& files)
{
    bool mediaType = false;
    const int rc = platform::WalkFolderTree(top, [&](const platform::TreeEntry& entry) {
        if (entry.kind != platform::PathKind::File)
            return platform::TreeVisit::Continue;
        std::u16string name = platform::WidenLatin1(entry.relative);
        std::replace(name.begin(), name.end(), u'/', u'\\');
        const bool plain = entry.relative == kMediaTypeName;
        files.push_back({std::move(name), top / std::string(entry.relative), plain});
        mediaType = mediaType || plain;
        return platform::TreeVisit::Continue;
    });
    if (mediaType)
        std::stable_partition(files.begin(), files.end(), [](const ZipWriterSource& s) { return s.plainStored; });
    return rc;
}

// The bytes a widened name stands for, with "/" between folder names.
std::string NameBytes(std::u16string_view name)
{
    std::string bytes;
    bytes.reserve(name.size());
    for (const char16_t unit : name)
        bytes += unit == u'\\' ? '/' : static_cast<char>(unit);
    return bytes;
}

} // namespace

ZipFolderResult CFolderZipper::ZipFolder(const std::filesystem::path& topFolder,
                                         const std::filesystem::path& containerPath)
{
    ZipWriterHandle writer = ZipWriterCreate(containerPath, m_writerOptions);
    return Pack(topFolder, std::move(writer), writer ? 0 : errno);
}

ZipFolderResult CFolderZipper::ZipFolder(const std::filesystem::path& topFolder, platform::FileHandle container)
{
    ZipWriterHandle writer = ZipWriterCreateOn(std::move(container), m_writerOptions);
    return Pack(topFolder, std::move(writer), EBADF);
}

ZipFolderResult CFolderZipper::Pack(const std::filesystem::path& topFolder, ZipWriterHandle writer, int createError)
{
    ZipFolderResult result;
    if (!writer) {
        result.error = createError != 0 ? createError : EIO;
        return result;
    }
    try {
        std::vector<ZipWriterSource> files;
        const int listed = ListFiles(topFolder, files);
        const std::vector<ZipWriterOutcome> outcomes = ZipWriterAddSources(writer.get(), files);
        int failed = listed;
        for (std::size_t i = 0; i < files.size() && i < outcomes.size(); ++i) {
            const ZipWriterOutcome& outcome = outcomes[i];
            if (outcome.result == ZipWriterBadArguments || outcome.result == ZipWriterSourceFailed)
                result.leftOut.push_back({NameBytes(files[i].name), outcome.result, outcome.error});
            else if (outcome.result != ZipWriterOk && failed == 0)
                failed = outcome.error != 0 ? outcome.error : EIO;
        }
        if (outcomes.size() != files.size() && failed == 0)
            failed = ENOMEM;
        const ZipWriterResult closed = ZipWriterClose(writer.get());
        if (closed != ZipWriterOk && failed == 0)
            failed = ZipWriterError(writer.get()) != 0 ? ZipWriterError(writer.get()) : EIO;
        if (failed == 0 && ZipWriterError(writer.get()) != 0)
            failed = ZipWriterError(writer.get());
        result.written = failed == 0;
        result.error = failed;
    } catch (...) {
        result.written = false;
        result.error = ENOMEM;
    }
    return result;
}
