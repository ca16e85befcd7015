// Entry extraction: every row of the entry table becomes a file below the work folder.
#include "engine/EntryExtraction.h"

#include "archive/RawInflate.h"
#include "engine/ContentFallback.h"
#include "engine/ContentTemplate.h"
#include "engine/ExtractionOutput.h"
#include "engine/JobLog.h"
#include "engine/PackageFallback.h"
#include "platform/DiskSpace.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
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
    Nothing,  // damaged data or a folder-only name: no file, nothing to tell
    IoFailed, // logged
    NoSpace,  // logged
    Stopped,  // a stop request: no file
};

struct Status
{
    Outcome outcome = Outcome::Written;
    std::u16string_view message; // for IoFailed and NoSpace: what could not be done
    int error = 0;               // the reason: an errno value or kInputShrank
};

Status Just(Outcome outcome)
{
    Status s;
    s.outcome = outcome;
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
        : m_params(params), m_rootFd(rootFd), m_inputFd(inputFd), m_workFolder(std::move(workFolder))
    {
    }

    Status ExtractRow(const SalvagedEntry& record)
    {
        if (!JobRunning(m_params))
            return Just(Outcome::Stopped);
        const EntryPath path = SplitEntryName(record.name);
        if (path.folders.empty() && path.file.empty())
            return Just(Outcome::Nothing);
        platform::FileHandle folder;
        if (const int rc = OpenEntryFolder(m_rootFd, path.folders, folder))
            return Io(joblog::kCouldNotBeWritten, rc);
        if (path.file.empty() || (record.compressedSize == 0 && record.uncompressedSize == 0))
            return Just(Outcome::Nothing);
        // Data that runs past the end of the file cannot be recovered whole.
        if (!record.dataInFile)
            return Just(Outcome::Nothing);
        Target target{folder.Valid() ? folder.Fd() : m_rootFd, FolderPath(path), path.file};
        if (record.compressedSize != 0 && record.compressedSize == record.uncompressedSize)
            return record.method == kMethodDeflated ? InflateOrCopy(record, target) : Copy(record, target);
        if (record.uncompressedSize > kMaxInflateRatio * record.compressedSize)
            return Just(Outcome::Nothing);
        return Inflate(record, target);
    }

private:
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
    Status CopyInput(std::uint64_t offset, int target, std::uint64_t count)
    {
        bool kernelCopies = true;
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
                if (const int rc = platform::WriteAll(target, buffer.get(), static_cast<std::size_t>(got)))
                    return Io(joblog::kCouldNotBeWritten, rc);
                offset += static_cast<std::uint64_t>(got);
                left -= static_cast<std::uint64_t>(got);
            }
            count -= chunk;
        }
        return {};
    }

    static Status Created(int rc)
    {
        return rc == 0 ? Status{} : Io(joblog::kCouldNotBeWritten, rc);
    }

    Status Commit(PartialOutput& output, const Target& target)
    {
        return Created(output.Commit(target.name));
    }

    Status Copy(const SalvagedEntry& record, const Target& target)
    {
        PartialOutput output;
        if (const Status s = Created(output.Create(target.folderFd, target.folderPath)); Failed(s))
            return s;
        if (const Status s = BeforeWriting(output.Fd(), record.compressedSize); Failed(s))
            return s;
        if (const Status s = CopyInput(record.dataOffset, output.Fd(), record.compressedSize); Failed(s))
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
        if (const Status s = CopyInput(record.dataOffset, output.Fd(), record.compressedSize); Failed(s))
            return s;
        return Commit(output, target);
    }

    const JobThreadParams& m_params;
    int m_rootFd;
    int m_inputFd;
    std::string m_workFolder;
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
void ExtractRows(IJobUi& view, Extractor& extractor, std::u16string_view listedPath, ExtractionReport& report)
{
    for (std::size_t i = 0; i < report.entriesFound; ++i) {
        const SalvagedEntry record = view.EntryRecord(i);
        const Status s = extractor.ExtractRow(record);
        if (s.outcome == Outcome::Stopped) {
            report.stopped = true;
            return;
        }
        if (s.outcome == Outcome::Written) {
            ++report.entriesExtracted;
        } else if (s.outcome == Outcome::IoFailed || s.outcome == Outcome::NoSpace) {
            ++(s.outcome == Outcome::IoFailed ? report.entriesFailedIo : report.entriesDroppedForSpace);
            LogFailure(view, listedPath, std::u16string(joblog::kEntry) + LogName(record.name), s);
        }
        view.SetProgressPos(ProgressBar::File, static_cast<int>(i));
    }
}

} // namespace

void SetFreeSpaceCheckForTesting(FreeSpaceCheck check)
{
    SpaceCheck() = std::move(check);
}

ExtractionReport ExtractEntries(IJobUi& view, const std::filesystem::path& workFolder, int inputFd,
                                std::u16string_view listedPath, const JobThreadParams& params)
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
    ExtractRows(view, extractor, listedPath, report);
    (void)root.Close();
    (void)EnsureContentXml(workFolder);
    (void)EnsurePackageFiles(workFolder);
    view.SetProgressPos(ProgressBar::File, static_cast<int>(n));
    report.contentXmlSalvaged = ContentIsSalvaged(workFolder);
    view.ReportExtraction(report);
    return report;
}
