// Entry extraction: every row of the entry table becomes a file below the work folder.
#include "engine/EntryExtraction.h"

#include "archive/Crc32.h"
#include "archive/RawInflate.h"
#include "engine/ContentFallback.h"
#include "engine/ContentTemplate.h"
#include "engine/ExtractionOutput.h"
#include "engine/LostPicturesPages.h"
#include "engine/PackageFallback.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvagedType.h"
#include "engine/XmlPartMending.h"
#include "platform/DiskSpace.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

namespace {

// Bytes copied between two looks at the stop flag and the free space.
constexpr std::uint64_t kCopyChunk = 4 << 20;
// The buffer of a copy the kernel does not make for us.
constexpr std::size_t kCopyBuffer = 1 << 20;
constexpr std::uint32_t kInflateChunk = 256 * 1024;
// DEFLATE cannot expand data by more than about 1032 to 1; a row that claims
// more cannot inflate and is dropped before anything is written.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint16_t kMethodDeflated = 8;

FreeSpaceCheck& SpaceCheck()
{
    static FreeSpaceCheck check;
    return check;
}

// What became of one row.
enum class Outcome
{
    Written,  // the output file has its name
    Nothing,  // damaged data or a folder-only name: no file, nothing to tell (the reason says which)
    IoFailed, // logged
    NoSpace,  // logged
    Stopped,  // a stop request: no file
};

struct Status
{
    Outcome outcome = Outcome::Written;
    LocalFailure::Kind failure = LocalFailure::Kind::WriteEntry; // for IoFailed and NoSpace
    int error = 0;                                               // the reason: an errno value or kInputShrank
    EntryOutcome reason = EntryOutcome::Damaged;                 // for Nothing
};

Status Just(Outcome outcome)
{
    Status s;
    s.outcome = outcome;
    return s;
}

Status Dropped(EntryOutcome reason)
{
    Status s;
    s.outcome = Outcome::Nothing;
    s.reason = reason;
    return s;
}

Status Io(LocalFailure::Kind failure, int error)
{
    return Status{Outcome::IoFailed, failure, error};
}

// A name the input gave that cannot be a file (a file where another entry's
// folder goes, a folder where its file goes, a part longer than a name may be)
// is damage of the input and costs only that entry; any other error is this
// machine's.
Status Written(int error)
{
    if (error == ENOTDIR || error == EISDIR || error == ENAMETOOLONG || error == EEXIST)
        return Dropped(EntryOutcome::NameClash);
    return Io(LocalFailure::Kind::WriteEntry, error);
}

Status Read(int error)
{
    return Io(LocalFailure::Kind::ReadInput, error);
}

bool Failed(const Status& s)
{
    return s.outcome != Outcome::Written;
}

// One file's extraction: the work folder and the input stay open throughout.
class Extractor
{
public:
    Extractor(const IStopRequest& stop, int rootFd, int inputFd, std::string workFolder)
        : m_stop(stop)
        , m_rootFd(rootFd)
        , m_inputFd(inputFd)
        , m_workFolder(std::move(workFolder))
    {
    }

    Status ExtractRow(const SalvagedEntry& record)
    {
        if (m_stop.StopRequested())
            return Just(Outcome::Stopped);
        const EntryPath path = SplitEntryName(record.name);
        m_crc = 0;
        if (path.folders.empty() && path.file.empty())
            return Dropped(EntryOutcome::FolderOnly);
        platform::FileHandle folder;
        if (const int rc = OpenEntryFolder(m_rootFd, path.folders, folder))
            return Written(rc);
        if (path.file.empty())
            return Dropped(EntryOutcome::FolderOnly);
        // Data that runs past the end of the file cannot be recovered whole.
        if (!record.dataInFile)
            return Dropped(EntryOutcome::DataPastEnd);
        // Data shortened by damage: what is left of it is not the entry.
        if (record.dataShortened)
            return Dropped(EntryOutcome::Damaged);
        Target target{folder.Valid() ? folder.Fd() : m_rootFd, FolderPath(path), path.file};
        // A stored entry with zero sizes is an empty file.
        if (record.compressedSize == 0 && record.uncompressedSize == 0)
            return Copy(record, target);
        if (record.compressedSize != 0 && record.compressedSize == record.uncompressedSize)
            return record.method == kMethodDeflated ? InflateOrCopy(record, target) : Copy(record, target);
        // The compressed size fits in the file, so the product cannot overflow.
        if (record.uncompressedSize > kMaxInflateRatio * record.compressedSize)
            return Dropped(EntryOutcome::Damaged);
        return Inflate(record, target);
    }

    // The CRC-32 of the last written entry's data.
    std::uint32_t Crc() const { return m_crc; }

    // Writes content.xml below the work folder from the part of a damaged stream
    // that comes before the damage: inflated (method 8) or as it stands, at most
    // limit bytes of input from offset. The slides kept, 0 when none were (and
    // nothing was written).
    std::size_t KeepSlidesFromStream(std::uint64_t offset, std::uint64_t limit, std::uint16_t method)
    {
        PartialOutput output;
        if (Kept(Created(output.Create(m_rootFd, m_workFolder))))
            return 0;
        ContentPrefix prefix(output.Fd());
        if (!FeedStream(offset, limit, method, output.Fd(), prefix))
            return 0;
        const std::size_t slides = prefix.Finish();
        if (slides == 0 || Kept(Created(output.Commit(kContentName))))
            return 0;
        return slides;
    }

    // A failure of this machine while the slides before the damage were kept
    // (not a stop request, and not the absence of slides); empty when none.
    const std::optional<Status>& KeepFailure() const { return m_keepFailure; }

    // Replaces a content.xml that is not well-formed by the slides before its first error.
    std::size_t KeepSlidesFromFile(int contentFd)
    {
        PartialOutput output;
        if (Kept(Created(output.Create(m_rootFd, m_workFolder))))
            return 0;
        ContentPrefix prefix(output.Fd());
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamChunk]);
        if (!buffer) {
            m_keepFailure = Io(LocalFailure::Kind::OutOfMemory, ENOMEM);
            return 0;
        }
        for (std::uint64_t offset = 0;;) {
            if (Kept(BeforeWriting(output.Fd(), kStreamChunk)))
                return 0;
            const std::int64_t got = platform::ReadAt(contentFd, buffer.get(), kStreamChunk, offset);
            if (got <= 0)
                break;
            offset += static_cast<std::uint64_t>(got);
            if (!prefix.Feed(buffer.get(), static_cast<std::size_t>(got)))
                break;
        }
        const std::size_t slides = prefix.Finish();
        if (slides == 0 || Kept(Created(output.Commit(kContentName))))
            return 0;
        return slides;
    }

private:
    static constexpr std::string_view kContentName = "content.xml";

    // Notes a failure of this machine while slides are kept; true for any failure.
    bool Kept(const Status& s)
    {
        if (s.outcome == Outcome::IoFailed || s.outcome == Outcome::NoSpace)
            m_keepFailure = s;
        return Failed(s);
    }
    static constexpr std::size_t kStreamChunk = 64 * 1024;

    // Feeds the stream's bytes, inflated when deflated, to prefix until it ends,
    // breaks, or the document does.
    bool FeedStream(std::uint64_t offset, std::uint64_t limit, std::uint16_t method, int outFd, ContentPrefix& prefix)
    {
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[2 * kStreamChunk]);
        if (!buffer) {
            m_keepFailure = Io(LocalFailure::Kind::OutOfMemory, ENOMEM);
            return false;
        }
        unsigned char* input = buffer.get();
        unsigned char* output = buffer.get() + kStreamChunk;
        z_stream stream{};
        const bool deflated = method == kMethodDeflated;
        if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        struct End
        {
            z_stream* s;
            bool on;
            ~End()
            {
                if (on)
                    (void)inflateEnd(s);
            }
        } end{&stream, deflated};
        // DEFLATE cannot expand data beyond this: the output stays bounded.
        std::uint64_t outputLeft = kMaxInflateRatio * limit;
        for (;;) {
            if (Kept(BeforeWriting(outFd, kStreamChunk)))
                return false;
            if (stream.avail_in == 0) {
                if (limit == 0)
                    return true;
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(limit, kStreamChunk));
                const std::int64_t got = platform::ReadAt(m_inputFd, input, want, offset);
                if (got <= 0)
                    return true;
                offset += static_cast<std::uint64_t>(got);
                limit -= static_cast<std::uint64_t>(got);
                stream.next_in = input;
                stream.avail_in = static_cast<uInt>(got);
            }
            if (!deflated) {
                const std::size_t n = stream.avail_in;
                stream.avail_in = 0;
                if (!prefix.Feed(reinterpret_cast<const char*>(input), n))
                    return true;
                continue;
            }
            stream.next_out = output;
            stream.avail_out = kStreamChunk;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            const std::size_t got = kStreamChunk - stream.avail_out;
            if (got > outputLeft)
                return true;
            outputLeft -= got;
            if (got > 0 && !prefix.Feed(reinterpret_cast<const char*>(output), got))
                return true;
            if (rc != Z_OK)
                return true; // the end of the stream, or where it broke
        }
    }

    struct Target
    {
        int folderFd;
        std::string folderPath;
        std::string_view name;
    };

    std::string FolderPath(const EntryPath& path) const
    {
        std::string text = m_workFolder;
        for (const std::string& folder : path.folders)
            text += "/" + folder;
        return text;
    }

    // A stop request, or too little room for `more` bytes on fd's file system.
    Status BeforeWriting(int fd, std::uint64_t more) const
    {
        if (m_stop.StopRequested())
            return Just(Outcome::Stopped);
        const FreeSpaceCheck& check = SpaceCheck();
        const int rc = check ? check(fd, more) : platform::CheckFreeSpace(fd, more);
        if (rc == ENOSPC)
            return Status{Outcome::NoSpace, LocalFailure::Kind::NoSpace, ENOSPC};
        if (rc != 0)
            return Written(rc);
        return {};
    }

    // Copies count bytes of the input at offset to the end of target, a chunk at
    // a time, looking at the stop flag and the free space before each chunk.
    // Without a sum the kernel copies, sparing the pass through user space; with
    // one, the bytes are read once into a buffer, summed there and written.
    Status CopyInput(std::uint64_t offset, int target, std::uint64_t count, bool sum = false)
    {
        bool kernelCopies = !sum;
        std::unique_ptr<unsigned char[]> buffer;
        while (count > 0) {
            const std::uint64_t chunk = std::min(count, kCopyChunk);
            if (const Status s = BeforeWriting(target, chunk); Failed(s))
                return s;
            std::uint64_t left = chunk;
            while (kernelCopies && left > 0) {
                std::uint64_t copied = 0;
                // Where the kernel does not copy, or fails, read and write tell why.
                if (platform::CopyInKernelAt(m_inputFd, offset, target, left, copied) != 0 || copied == 0) {
                    kernelCopies = false;
                    break;
                }
                left -= copied;
            }
            if (left > 0 && !buffer) {
                buffer.reset(new (std::nothrow) unsigned char[kCopyBuffer]);
                if (!buffer)
                    return Io(LocalFailure::Kind::OutOfMemory, ENOMEM);
            }
            while (left > 0) {
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyBuffer));
                const std::int64_t got = platform::ReadAt(m_inputFd, buffer.get(), want, offset);
                if (got < 0)
                    return Read(errno);
                if (got == 0)
                    return Read(kInputShrank);
                const auto size = static_cast<std::size_t>(got);
                if (sum)
                    m_crc = Crc32(m_crc, buffer.get(), size);
                if (const int rc = platform::WriteAll(target, buffer.get(), size))
                    return Written(rc);
                offset += size;
                left -= size;
            }
            count -= chunk;
        }
        return {};
    }

    static Status Created(int rc) { return rc == 0 ? Status{} : Written(rc); }

    Status Commit(PartialOutput& output, const Target& target) { return Created(output.Commit(target.name)); }

    Status Copy(const SalvagedEntry& record, const Target& target)
    {
        PartialOutput output;
        if (const Status s = Created(output.Create(target.folderFd, target.folderPath)); Failed(s))
            return s;
        if (const Status s = BeforeWriting(output.Fd(), record.compressedSize); Failed(s))
            return s;
        if (const Status s = CopyInput(record.dataOffset, output.Fd(), record.compressedSize, record.crcKnown);
            Failed(s))
            return s;
        return Commit(output, target);
    }

    // Inflates the entry's data straight from the input into the output in
    // chunks; Nothing when the data does not inflate to exactly the uncompressed size.
    Status InflateInto(const SalvagedEntry& record, PartialOutput& output)
    {
        if (const Status s = BeforeWriting(output.Fd(), record.uncompressedSize); Failed(s))
            return s;
        RawInflateHandle* handle = nullptr;
        if (const int rc = RawInflateOpenAt(m_inputFd, record.dataOffset, &handle); rc != RawInflateOk)
            return Io(rc == RawInflateNoMemory ? LocalFailure::Kind::OutOfMemory : LocalFailure::Kind::ReadInput,
                      rc == RawInflateNoMemory ? ENOMEM : EBADF);
        std::unique_ptr<RawInflateHandle, void (*)(RawInflateHandle*)> guard(handle, RawInflateClose);
        (void)RawInflateSetInputLimit(handle, record.compressedSize);
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kInflateChunk]);
        if (!buffer)
            return Io(LocalFailure::Kind::OutOfMemory, ENOMEM);
        std::uint64_t remaining = record.uncompressedSize;
        m_crc = 0;
        RawInflateSizes sizes;
        sizes.expectedSize = record.uncompressedSize;
        for (;;) {
            if (m_stop.StopRequested())
                return Just(Outcome::Stopped);
            sizes.transferCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, kInflateChunk));
            errno = 0;
            const int rc = RawInflateRead(handle, sizes, buffer.get());
            // A read that failed is this machine's failure; data that ends early is damage.
            if (rc == RawInflateReadFailed && errno != 0)
                return Read(errno);
            if (rc == RawInflateNoMemory)
                return Io(LocalFailure::Kind::OutOfMemory, ENOMEM);
            if (rc != RawInflateOk && (rc != RawInflateMoreOutput || sizes.transferCount == 0))
                return Just(Outcome::Nothing);
            if (const Status s = BeforeWriting(output.Fd(), sizes.transferCount); Failed(s))
                return s;
            if (const int error = platform::WriteAll(output.Fd(), buffer.get(), sizes.transferCount))
                return Written(error);
            m_crc = Crc32(m_crc, buffer.get(), sizes.transferCount);
            remaining -= sizes.transferCount;
            if (rc == RawInflateOk)
                return remaining == 0 ? Status{} : Just(Outcome::Nothing);
        }
    }

    Status Inflate(const SalvagedEntry& record, const Target& target)
    {
        PartialOutput output;
        if (const Status s = Created(output.Create(target.folderFd, target.folderPath)); Failed(s))
            return s;
        if (const Status s = InflateInto(record, output); Failed(s))
            return s;
        return Commit(output, target);
    }

    // A deflated entry whose two sizes are equal: inflated when that fills exactly
    // its size, else copied as stored data.
    Status InflateOrCopy(const SalvagedEntry& record, const Target& target)
    {
        PartialOutput output;
        if (const Status s = Created(output.Create(target.folderFd, target.folderPath)); Failed(s))
            return s;
        const Status inflated = InflateInto(record, output);
        if (inflated.outcome != Outcome::Nothing) {
            if (Failed(inflated))
                return inflated;
            return Commit(output, target);
        }
        if (const int rc = output.Reset())
            return Written(rc);
        m_crc = 0;
        if (const Status s = CopyInput(record.dataOffset, output.Fd(), record.compressedSize, record.crcKnown);
            Failed(s))
            return s;
        return Commit(output, target);
    }

    const IStopRequest& m_stop;
    int m_rootFd;
    int m_inputFd;
    std::string m_workFolder;
    std::uint32_t m_crc = 0;
    std::optional<Status> m_keepFailure;
};

// Where a content.xml whose data did not come out whole may still hold slides.
struct ContentSource
{
    std::uint64_t offset = 0;
    std::uint64_t limit = 0; // bytes of input at most
    std::uint16_t method = 0;
};

bool IsContentRow(const SalvagedEntry& record)
{
    const EntryPath path = SplitEntryName(record.name);
    return path.folders.empty() && path.file == "content.xml";
}

EntryReport ReportOf(const SalvagedEntry& record, EntryOutcome outcome)
{
    return EntryReport{record.name,   record.method, record.compressedSize, record.uncompressedSize,
                       record.source, outcome,       ChecksumState::Unknown};
}

// Extracts the rows in table order until the end, a stop request or a failure
// of this machine; the progress shows i after row i. False after a failure of
// this machine (recorded in the report): the rows after it were not reached.
bool ExtractRows(const EntryTable& table, Extractor& extractor, ISalvageProgress& progress, std::uint64_t inputLength,
                 FileReport& report, std::optional<ContentSource>& damagedContent)
{
    const std::size_t n = table.Count();
    report.entries.reserve(report.entries.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        const SalvagedEntry& record = table.Record(i);
        const Status s = extractor.ExtractRow(record);
        if (s.outcome == Outcome::Stopped || s.outcome == Outcome::IoFailed || s.outcome == Outcome::NoSpace) {
            if (s.outcome == Outcome::Stopped) {
                report.stopped = true;
            } else {
                report.failures.push_back(LocalFailure{s.failure, record.name, s.error});
                EntryReport failed =
                    ReportOf(record, s.outcome == Outcome::NoSpace ? EntryOutcome::NoSpace : EntryOutcome::IoFailed);
                failed.error = s.error;
                report.entries.push_back(std::move(failed));
                ++i;
            }
            for (std::size_t j = i; j < n; ++j)
                report.entries.push_back(ReportOf(table.Record(j), EntryOutcome::NotReached));
            return s.outcome == Outcome::Stopped;
        }
        EntryReport entry = ReportOf(record, EntryOutcome::Extracted);
        if (s.outcome == Outcome::Nothing) {
            entry.outcome = s.reason;
            // Its data is cut by the end of the file, or does not inflate whole.
            if ((s.reason == EntryOutcome::DataPastEnd || s.reason == EntryOutcome::Damaged) && IsContentRow(record) &&
                record.dataOffset < inputLength)
                damagedContent = ContentSource{
                    record.dataOffset, std::min<std::uint64_t>(record.compressedSize, inputLength - record.dataOffset),
                    record.method};
        } else if (record.crcKnown) {
            entry.checksum = extractor.Crc() == record.crc ? ChecksumState::Matched : ChecksumState::Mismatched;
        }
        report.entries.push_back(std::move(entry));
        progress.EntriesDone(i);
    }
    return true;
}

// When content.xml did not come out whole, or is not well-formed, the slides
// before the damage take its place; the slides kept, 0 when none.
std::size_t KeepSlidesBeforeDamage(Extractor& extractor, int rootFd, const std::optional<ContentSource>& damaged,
                                   const std::optional<UnsizedStream>& unsized)
{
    platform::FileHandle content;
    platform::OpenFileInfo info;
    if (platform::OpenForReadAt(rootFd, "content.xml", content) == 0 && platform::InfoOf(content.Fd(), info) == 0 &&
        info.regular) {
        if (SurveyContent(content.Fd()).wellFormed)
            return 0;
        if (const std::size_t slides = extractor.KeepSlidesFromFile(content.Fd()))
            return slides;
    }
    (void)content.Close();
    if (damaged) {
        if (const std::size_t slides = extractor.KeepSlidesFromStream(damaged->offset, damaged->limit, damaged->method))
            return slides;
    }
    if (unsized)
        return extractor.KeepSlidesFromStream(unsized->offset, unsized->end - unsized->offset, kMethodDeflated);
    return 0;
}

} // namespace

void SetFreeSpaceCheckForTesting(FreeSpaceCheck check)
{
    SpaceCheck() = std::move(check);
}

namespace {

// Rows whose files the package fallback removed say so.
void NoteRemovals(const PackageFallbackReport& package, FileReport& report)
{
    std::unordered_map<std::string, EntryOutcome> removed;
    for (const std::string& name : package.removedRefusedNames)
        removed.emplace(name, EntryOutcome::RemovedName);
    for (const std::string& name : package.removedMalformedParts)
        removed.emplace(name, EntryOutcome::RemovedXml);
    if (removed.empty())
        return;
    for (EntryReport& entry : report.entries) {
        if (entry.outcome != EntryOutcome::Extracted)
            continue;
        const auto it = removed.find(EntryTreePath(entry.name));
        if (it != removed.end())
            entry.outcome = it->second;
    }
}

int ErrorOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

// The XML parts that came out whole but are not well-formed are mended before
// anything judges them. False after a failure of this machine (recorded).
bool MendWholeXmlParts(const std::filesystem::path& workFolder, int rootFd, FileReport& report)
{
    PartMendingFailure failure;
    const auto spaceCheck = [](int fd, std::uint64_t more) {
        const FreeSpaceCheck& check = SpaceCheck();
        return check ? check(fd, more) : platform::CheckFreeSpace(fd, more);
    };
    if (MendXmlParts(workFolder, rootFd, spaceCheck, report.xmlParts, failure))
        return true;
    const LocalFailure::Kind kind = failure.error == ENOSPC   ? LocalFailure::Kind::NoSpace
                                    : failure.error == ENOMEM ? LocalFailure::Kind::OutOfMemory
                                                              : LocalFailure::Kind::WriteEntry;
    report.failures.push_back(LocalFailure{kind, failure.part, failure.error});
    return false;
}

} // namespace

void ExtractEntries(const EntryTable& table, const std::filesystem::path& workFolder, int inputFd,
                    const IStopRequest& stop, ISalvageProgress& progress, FileReport& report,
                    const std::optional<UnsizedStream>& unsizedContent)
{
    const std::size_t n = table.Count();
    progress.EntriesStarted(n);
    progress.EntriesDone(0);

    // Every file and folder is made below this one descriptor, so a link planted
    // anywhere in the tree, or in place of the work folder, is never followed.
    platform::FileHandle root;
    if (const int rc = platform::OpenFolder(workFolder, root)) {
        // Nothing is written at all: the fallbacks work by path and would follow a link there.
        report.failures.push_back(LocalFailure{LocalFailure::Kind::WorkFolder, {}, rc});
        for (std::size_t i = 0; i < n; ++i)
            report.entries.push_back(ReportOf(table.Record(i), EntryOutcome::NotReached));
        progress.EntriesDone(n);
        return;
    }
    Extractor extractor(stop, root.Fd(), inputFd, workFolder.native());
    std::uint64_t inputLength = 0;
    (void)platform::FileLength(inputFd, inputLength);
    std::optional<ContentSource> damagedContent;
    if (!ExtractRows(table, extractor, progress, inputLength, report, damagedContent)) {
        progress.EntriesDone(n);
        return;
    }
    if (!MendWholeXmlParts(workFolder, root.Fd(), report)) {
        progress.EntriesDone(n);
        return;
    }
    report.type = SalvagedDocumentType(root.Fd(), report.type);
    const DocumentKind kind = report.type.kind;
    const std::size_t partialSlides = KeepSlidesBeforeDamage(extractor, root.Fd(), damagedContent, unsizedContent);
    if (const std::optional<Status>& failed = extractor.KeepFailure()) {
        report.failures.push_back(LocalFailure{failed->failure, "content.xml", failed->error});
        progress.EntriesDone(n);
        return;
    }
    (void)root.Close();
    errno = 0;
    if (!EnsureContentXml(workFolder, kind)) {
        report.failures.push_back(LocalFailure{LocalFailure::Kind::Fallback, "content.xml", ErrorOr(EIO)});
        progress.EntriesDone(n);
        return;
    }
    const bool salvaged = ContentIsSalvaged(workFolder, kind);
    report.picturesPlaced =
        PlaceLostPictures(workFolder, kind, n, [&table](std::size_t row) { return table.Record(row).name; });
    report.renamed = RenameUncarriedNames(workFolder);
    PackageFallbackReport package;
    errno = 0;
    if (!EnsurePackageFiles(workFolder, report.type, &package))
        report.failures.push_back(LocalFailure{LocalFailure::Kind::Fallback, {}, ErrorOr(EIO)});
    progress.EntriesDone(n);
    NoteRemovals(package, report);
    report.picturesReplaced = std::move(package.placeholders);
    const bool contentReplaced = std::find(package.removedMalformedParts.begin(), package.removedMalformedParts.end(),
                                           "content.xml") != package.removedMalformedParts.end();
    if (!salvaged || contentReplaced || report.picturesPlaced != 0) {
        report.content = ContentState::Template;
        report.contentSlides = 1;
    } else {
        report.content = partialSlides != 0 ? ContentState::Partial : ContentState::Complete;
        platform::FileHandle content;
        if (platform::OpenForRead(workFolder / "content.xml", content) == 0)
            report.contentSlides = SurveyContent(content.Fd()).units;
    }
    // A content.xml row that was written but is not what the folder holds now.
    if (report.content != ContentState::Complete) {
        for (EntryReport& entry : report.entries) {
            if (entry.outcome == EntryOutcome::Extracted && IsContentEntry(entry.name))
                entry.outcome = EntryOutcome::RemovedXml;
        }
    }
}
