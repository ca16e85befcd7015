// Folder packer: a depth-first walk of a work folder into one container.

#include "archive/FolderZipper.h"

#include "platform/FolderTree.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::string_view kMediaTypeName = "mimetype";

// Files go to the writer a batch at a time, so the list of a tree of 100,000
// files never stands whole; the writer compresses a batch's files side by side.
// A batch also ends at this many bytes of names (a path object holds each of
// its folders apart: a name thousands of folders deep costs far more).
constexpr std::size_t kBatchFiles = 256;
constexpr std::size_t kBatchNameBytes = std::size_t{64} << 10;

// A file of the tree as the writer takes it. Names keep the bytes they have on
// disk: widened one byte to one code unit, the writer turns them back unchanged.
ZipWriterSource SourceOf(const std::filesystem::path& top, std::string_view relative, bool plain)
{
    std::u16string name = platform::WidenLatin1(relative);
    std::replace(name.begin(), name.end(), u'/', u'\\');
    return {std::move(name), top / std::string(relative), plain};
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
        int failed = 0;
        std::vector<ZipWriterSource> batch;
        std::size_t batchBytes = 0;
        const auto add = [&] {
            const std::vector<ZipWriterOutcome> outcomes = ZipWriterAddSources(writer.get(), batch);
            for (std::size_t i = 0; i < batch.size() && i < outcomes.size(); ++i) {
                const ZipWriterOutcome& outcome = outcomes[i];
                if (outcome.result == ZipWriterBadArguments || outcome.result == ZipWriterSourceFailed)
                    result.leftOut.push_back({NameBytes(batch[i].name), outcome.result, outcome.error});
                else if (outcome.result != ZipWriterOk && failed == 0)
                    failed = outcome.error != 0 ? outcome.error : EIO;
            }
            if (outcomes.size() != batch.size() && failed == 0)
                failed = ENOMEM;
            batch.clear();
            batchBytes = 0;
        };
        // The root "mimetype" first, then every other regular file depth first.
        const bool mediaType = platform::KindOf(topFolder / std::string(kMediaTypeName)) == platform::PathKind::File;
        if (mediaType) {
            batch.push_back(SourceOf(topFolder, kMediaTypeName, true));
            add();
        }
        const auto& stop = m_writerOptions.stopRequested;
        const int listed = platform::WalkFolderTree(topFolder, [&](const platform::TreeEntry& entry) {
            if (stop && stop()) {
                failed = ECANCELED;
                return platform::TreeVisit::Stop;
            }
            if (entry.kind != platform::PathKind::File || (mediaType && entry.relative == kMediaTypeName))
                return platform::TreeVisit::Continue;
            batch.push_back(SourceOf(topFolder, entry.relative, false));
            batchBytes += entry.relative.size();
            if (batch.size() >= kBatchFiles || batchBytes >= kBatchNameBytes)
                add();
            return platform::TreeVisit::Continue;
        });
        add();
        if (listed != 0 && failed == 0)
            failed = listed;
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
