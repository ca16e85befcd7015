// Entry extraction: every row of the entry table becomes a file below the work folder.
#include "engine/EntryExtraction.h"

#include "archive/Crc32.h"
#include "archive/RawInflate.h"
#include "engine/ContentFallback.h"
#include "engine/ContentTemplate.h"
#include "engine/ExtractionOutput.h"
#include "engine/JobLog.h"
#include "engine/PackageFallback.h"
#include "platform/DiskSpace.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
// A reason that is no errno value: the input ended before its scanned length.
constexpr int kInputShrank = -1;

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
    std::u16string_view message;                 // for IoFailed and NoSpace: what could not be done
    int error = 0;                               // the reason: an errno value or kInputShrank
    EntryOutcome reason = EntryOutcome::Damaged; // for Nothing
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

Status Io(std::u16string_view message, int error)
{
    return Status{Outcome::IoFailed, message, error};
}

bool Failed(const Status& s)
{
    return s.outcome != Outcome::Written;
}

// The name as the log shows it, on one line.
std::u16string LogName(std::string_view nameBytes)
{
    std::u16string text = EntryNameText(nameBytes);
    for (char16_t& c : text) {
        if (c < 0x20 || c == 0x7F)
            c = u'\uFFFD';
    }
    return text;
}

// One file's extraction: the work folder and the input stay open throughout.
class Extractor
{
public:
    Extractor(const JobThreadParams& params, int rootFd, int inputFd, std::string workFolder)
        : m_params(params)
        , m_rootFd(rootFd)
        , m_inputFd(inputFd)
        , m_workFolder(std::move(workFolder))
    {
    }

    Status ExtractRow(const SalvagedEntry& record)
    {
        if (!JobRunning(m_params))
            return Just(Outcome::Stopped);
        const EntryPath path = SplitEntryName(record.name);
        m_crc = 0;
        if (path.folders.empty() && path.file.empty())
            return Dropped(EntryOutcome::FolderOnly);
        platform::FileHandle folder;
        if (const int rc = OpenEntryFolder(m_rootFd, path.folders, folder))
            return Io(joblog::kCouldNotBeWritten, rc);
        if (path.file.empty())
            return Dropped(EntryOutcome::FolderOnly);
        // Data that runs past the end of the file cannot be recovered whole.
        if (!record.dataInFile)
            return Dropped(EntryOutcome::DataPastEnd);
        Target target{folder.Valid() ? folder.Fd() : m_rootFd, FolderPath(path), path.file};
        // A stored entry with zero sizes is an empty file.
        if (record.compressedSize == 0 && record.uncompressedSize == 0)
            return Copy(record, target);
        if (record.compressedSize != 0 && record.compressedSize == record.uncompressedSize)
            return record.method == kMethodDeflated ? InflateOrCopy(record, target) : Copy(record, target);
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
        if (output.Create(m_rootFd, m_workFolder) != 0)
            return 0;
        ContentPrefix prefix(output.Fd());
        if (!FeedStream(offset, limit, method, output.Fd(), prefix))
            return 0;
        const std::size_t slides = prefix.Finish();
        if (slides == 0 || output.Commit(kContentName) != 0)
            return 0;
        return slides;
    }

    // Replaces a content.xml that is not well-formed by the slides before its first error.
    std::size_t KeepSlidesFromFile(int contentFd)
    {
        PartialOutput output;
        if (output.Create(m_rootFd, m_workFolder) != 0)
            return 0;
        ContentPrefix prefix(output.Fd());
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamChunk]);
        if (!buffer)
            return 0;
        for (std::uint64_t offset = 0;;) {
            if (Failed(BeforeWriting(output.Fd(), kStreamChunk)))
                return 0;
            const std::int64_t got = platform::ReadAt(contentFd, buffer.get(), kStreamChunk, offset);
            if (got <= 0)
                break;
            offset += static_cast<std::uint64_t>(got);
            if (!prefix.Feed(buffer.get(), static_cast<std::size_t>(got)))
                break;
        }
        const std::size_t slides = prefix.Finish();
        if (slides == 0 || output.Commit(kContentName) != 0)
            return 0;
        return slides;
    }

private:
    static constexpr std::string_view kContentName = "content.xml";
    static constexpr std::size_t kStreamChunk = 64 * 1024;

    // Feeds the stream's bytes, inflated when deflated, to prefix until it ends,
    // breaks, or the document does.
    bool FeedStream(std::uint64_t offset, std::uint64_t limit, std::uint16_t method, int outFd, ContentPrefix& prefix)
    {
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[2 * kStreamChunk]);
        if (!buffer)
            return false;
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
            if (Failed(BeforeWriting(outFd, kStreamChunk)))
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
        if (!JobRunning(m_params))
            return Just(Outcome::Stopped);
        const FreeSpaceCheck& check = SpaceCheck();
        const int rc = check ? check(fd, more) : platform::CheckFreeSpace(fd, more);
        if (rc == ENOSPC)
            return Status{Outcome::NoSpace, joblog::kLeftOutForSpace, ENOSPC};
        if (rc != 0)
            return Io(joblog::kCouldNotBeWritten, rc);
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
                auto in = static_cast<off_t>(offset);
                const ssize_t n = ::copy_file_range(m_inputFd, &in, target, nullptr, left, 0);
                // Where the kernel does not copy, or fails, read and write tell why.
                if (n <= 0) {
                    kernelCopies = false;
                    break;
                }
                offset += static_cast<std::uint64_t>(n);
                left -= static_cast<std::uint64_t>(n);
            }
            if (left > 0 && !buffer) {
                buffer.reset(new (std::nothrow) unsigned char[kCopyBuffer]);
                if (!buffer)
                    return Io(joblog::kCouldNotBeRead, ENOMEM);
            }
            while (left > 0) {
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyBuffer));
                const std::int64_t got = platform::ReadAt(m_inputFd, buffer.get(), want, offset);
                if (got < 0)
                    return Io(joblog::kCouldNotBeRead, errno);
                if (got == 0)
                    return Io(joblog::kCouldNotBeRead, kInputShrank);
                const auto size = static_cast<std::size_t>(got);
                if (sum)
                    m_crc = Crc32(m_crc, buffer.get(), size);
                if (const int rc = platform::WriteAll(target, buffer.get(), size))
                    return Io(joblog::kCouldNotBeWritten, rc);
                offset += size;
                left -= size;
            }
            count -= chunk;
        }
        return {};
    }

    static Status Created(int rc) { return rc == 0 ? Status{} : Io(joblog::kCouldNotBeWritten, rc); }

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

    // The compressed bytes go into an OPC temporary file, which the raw inflate
    // adapter reads.
    Status StageCompressed(const SalvagedEntry& record, OpcTemporary& temporary)
    {
        if (const int rc = temporary.Create())
            return Io(joblog::kNoTemporaryFile, rc);
        if (const Status s = BeforeWriting(temporary.Fd(), record.compressedSize); Failed(s))
            return s;
        return CopyInput(record.dataOffset, temporary.Fd(), record.compressedSize);
    }

    // Inflates the staged bytes into the output in chunks; Nothing when the data
    // does not inflate to exactly the uncompressed size.
    Status InflateInto(const OpcTemporary& temporary, const SalvagedEntry& record, PartialOutput& output)
    {
        if (const Status s = BeforeWriting(output.Fd(), record.uncompressedSize); Failed(s))
            return s;
        RawInflateHandle* handle = nullptr;
        errno = 0;
        if (RawInflateOpen(temporary.Path(), &handle) != RawInflateOk)
            return Io(joblog::kNoTemporaryFile, errno != 0 ? errno : EIO);
        std::unique_ptr<RawInflateHandle, void (*)(RawInflateHandle*)> guard(handle, RawInflateClose);
        (void)RawInflateSetInputLimit(handle, record.compressedSize);
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kInflateChunk]);
        if (!buffer)
            return Io(joblog::kCouldNotBeWritten, ENOMEM);
        std::uint32_t remaining = record.uncompressedSize;
        m_crc = 0;
        RawInflateSizes sizes;
        sizes.expectedSize = record.uncompressedSize;
        for (;;) {
            if (!JobRunning(m_params))
                return Just(Outcome::Stopped);
            sizes.transferCount = std::min(remaining, kInflateChunk);
            const int rc = RawInflateRead(handle, sizes, buffer.get());
            if (rc != RawInflateOk && (rc != RawInflateMoreOutput || sizes.transferCount == 0))
                return Just(Outcome::Nothing);
            if (const Status s = BeforeWriting(output.Fd(), sizes.transferCount); Failed(s))
                return s;
            if (const int error = platform::WriteAll(output.Fd(), buffer.get(), sizes.transferCount))
                return Io(joblog::kCouldNotBeWritten, error);
            m_crc = Crc32(m_crc, buffer.get(), sizes.transferCount);
            remaining -= sizes.transferCount;
            if (rc == RawInflateOk)
                return remaining == 0 ? Status{} : Just(Outcome::Nothing);
        }
    }

    Status Inflate(const SalvagedEntry& record, const Target& target)
    {
        OpcTemporary temporary;
        if (const Status s = StageCompressed(record, temporary); Failed(s))
            return s;
        PartialOutput output;
        if (const Status s = Created(output.Create(target.folderFd, target.folderPath)); Failed(s))
            return s;
        if (const Status s = InflateInto(temporary, record, output); Failed(s))
            return s;
        return Commit(output, target);
    }

    // A deflated entry whose two sizes are equal: inflated when that fills exactly
    // its size, else copied as stored data.
    Status InflateOrCopy(const SalvagedEntry& record, const Target& target)
    {
        OpcTemporary temporary;
        if (const Status s = StageCompressed(record, temporary); Failed(s))
            return s;
        PartialOutput output;
        if (const Status s = Created(output.Create(target.folderFd, target.folderPath)); Failed(s))
            return s;
        const Status inflated = InflateInto(temporary, record, output);
        if (inflated.outcome != Outcome::Nothing) {
            if (Failed(inflated))
                return inflated;
            return Commit(output, target);
        }
        if (const int rc = output.Reset())
            return Io(joblog::kCouldNotBeWritten, rc);
        m_crc = 0;
        if (const Status s = CopyInput(record.dataOffset, output.Fd(), record.compressedSize, record.crcKnown);
            Failed(s))
            return s;
        return Commit(output, target);
    }

    const JobThreadParams& m_params;
    int m_rootFd;
    int m_inputFd;
    std::string m_workFolder;
    std::uint32_t m_crc = 0;
};

void LogFailure(IJobUi& view, std::u16string_view listedPath, std::u16string_view subject, const Status& s)
{
    const std::u16string reason = s.error == kInputShrank ? std::u16string(joblog::kInputShrank)
                                                          : platform::FromUtf8(platform::ErrorText(s.error));
    std::u16string line(listedPath);
    line += subject;
    line += s.message;
    line += reason;
    line += joblog::kReasonEnd;
    view.AppendLog(line, kLogRed);
}

// Extracts the rows in table order until the end or a stop request; the per-file
// bar shows i after row i.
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

void ExtractRows(IJobUi& view, Extractor& extractor, std::u16string_view listedPath, std::uint64_t inputLength,
                 ExtractionReport& report, std::optional<ContentSource>& damagedContent)
{
    const bool listEntries = view.WantsEntryReports();
    if (listEntries)
        report.entries.reserve(report.entriesFound);
    for (std::size_t i = 0; i < report.entriesFound; ++i) {
        const SalvagedEntry record = view.EntryRecord(i);
        EntryReport entry;
        if (listEntries)
            entry.name = record.name;
        entry.method = record.method;
        entry.compressedSize = record.compressedSize;
        entry.uncompressedSize = record.uncompressedSize;
        entry.source = record.source;
        const Status s = extractor.ExtractRow(record);
        if (s.outcome == Outcome::Stopped) {
            report.stopped = true;
            for (std::size_t j = i; listEntries && j < report.entriesFound; ++j) {
                const SalvagedEntry rest = view.EntryRecord(j);
                report.entries.push_back(EntryReport{rest.name, rest.method, rest.compressedSize, rest.uncompressedSize,
                                                     rest.source, EntryOutcome::NotReached, ChecksumState::Unknown});
            }
            return;
        }
        if (s.outcome == Outcome::Nothing) {
            entry.outcome = s.reason;
            // Its data is cut by the end of the file, or does not inflate whole.
            if ((s.reason == EntryOutcome::DataPastEnd || s.reason == EntryOutcome::Damaged) && IsContentRow(record) &&
                record.dataOffset < inputLength)
                damagedContent = ContentSource{
                    record.dataOffset, std::min<std::uint64_t>(record.compressedSize, inputLength - record.dataOffset),
                    record.method};
        }
        if (s.outcome == Outcome::Written) {
            ++report.entriesExtracted;
            entry.outcome = EntryOutcome::Extracted;
            if (record.crcKnown) {
                entry.checksum = extractor.Crc() == record.crc ? ChecksumState::Matched : ChecksumState::Mismatched;
                if (entry.checksum == ChecksumState::Mismatched) {
                    ++report.checksumMismatches;
                    if (report.mismatchedNames.size() < ExtractionReport::kMismatchedNamesKept)
                        report.mismatchedNames.push_back(record.name);
                }
            }
        } else if (s.outcome == Outcome::IoFailed || s.outcome == Outcome::NoSpace) {
            ++(s.outcome == Outcome::IoFailed ? report.entriesFailedIo : report.entriesDroppedForSpace);
            entry.outcome = s.outcome == Outcome::IoFailed ? EntryOutcome::IoFailed : EntryOutcome::NoSpace;
            LogFailure(view, listedPath, std::u16string(joblog::kEntry) + LogName(record.name), s);
        }
        if (listEntries)
            report.entries.push_back(std::move(entry));
        view.SetProgressPos(ProgressBar::File, static_cast<int>(i));
    }
}

// When content.xml did not come out whole, or is not well-formed, the slides
// before the damage take its place; the slides kept, 0 when none.
std::size_t KeepSlidesBeforeDamage(Extractor& extractor, int rootFd, const std::optional<ContentSource>& damaged,
                                   const std::optional<UnsizedStream>& unsized)
{
    platform::FileHandle content(::openat(rootFd, "content.xml", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (content.Valid() && ::fstat(content.Fd(), &info) == 0 && S_ISREG(info.st_mode)) {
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

ExtractionReport ExtractEntries(IJobUi& view, const std::filesystem::path& workFolder, int inputFd,
                                std::u16string_view listedPath, const JobThreadParams& params,
                                const std::optional<UnsizedStream>& unsizedContent)
{
    const std::size_t n = view.EntryCount();
    view.RestartEstimate(ProgressBar::File);
    view.SetProgressRange(ProgressBar::File, 0, static_cast<int>(n));
    view.SetProgressPos(ProgressBar::File, 0);
    ExtractionReport report;
    report.entriesFound = n;

    // Every file and folder is made below this one descriptor, so a link planted
    // anywhere in the tree, or in place of the work folder, is never followed.
    platform::FileHandle root(::open(workFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.Valid()) {
        // Nothing is written at all: the fallbacks work by path and would follow a link there.
        LogFailure(view, listedPath, {}, Io(joblog::kWorkFolderNotOpened, errno));
        report.entriesFailedIo = n;
        view.SetProgressPos(ProgressBar::File, static_cast<int>(n));
        view.ReportExtraction(report);
        return report;
    }
    Extractor extractor(params, root.Fd(), inputFd, workFolder.native());
    std::uint64_t inputLength = 0;
    (void)platform::FileLength(inputFd, inputLength);
    std::optional<ContentSource> damagedContent;
    ExtractRows(view, extractor, listedPath, inputLength, report, damagedContent);
    const std::size_t partialSlides = KeepSlidesBeforeDamage(extractor, root.Fd(), damagedContent, unsizedContent);
    (void)root.Close();
    (void)EnsureContentXml(workFolder);
    (void)EnsurePackageFiles(workFolder);
    view.SetProgressPos(ProgressBar::File, static_cast<int>(n));
    report.contentXmlSalvaged = ContentIsSalvaged(workFolder);
    if (!report.contentXmlSalvaged) {
        report.content = ContentState::Template;
        report.contentSlides = 1;
    } else {
        report.content = partialSlides != 0 ? ContentState::Partial : ContentState::Complete;
        platform::FileHandle content;
        if (platform::OpenForRead(workFolder / "content.xml", content) == 0)
            report.contentSlides = SurveyContent(content.Fd()).slides;
    }
    view.ReportExtraction(report);
    return report;
}
