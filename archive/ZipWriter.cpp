// ZIP archive writer: the handle, the checks at its entry points, the batch add
// across several threads, and the central directory written at close.

#include "archive/ZipWriter.h"

#include "archive/ZipWriterEntry.h"
#include "platform/ExclusiveWrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

using namespace zipwriter;

namespace {

// More workers than this gain nothing on the machines we run on and hold more memory.
constexpr unsigned kMaxWorkers = 4;

// Conversion is tried before anything else, so a name that cannot be converted reports that
// failure even on a closed writer. ENAMETOOLONG is chosen by the count of UTF-16 units in name,
// and EINVAL for every other conversion failure. A refusal for a closed writer leaves error as the
// caller set it.
ZipWriterResult CheckName(const ZipWriter& writer, std::u16string_view name, std::string& converted, int& error)
{
    if (const ZipWriterResult result = ConvertName(name, converted)) {
        error = name.size() > kZipWriterMaxNameBytes ? ENAMETOOLONG : EINVAL;
        return result;
    }
    if (writer.m_closed)
        return ZipWriterAlreadyClosed;
    if (converted.empty()) {
        error = EINVAL;
        return ZipWriterBadArguments;
    }
    return ZipWriterOk;
}

// The configured count, or the core count (at least 1, since hardware_concurrency may answer 0),
// is capped at kMaxWorkers and then at the entry count. For example, 8 cores and 3 entries give 8,
// then 4, then 3; no entries give 0.
unsigned WorkerCount(const ZipWriterOptions& options, std::size_t entries)
{
    unsigned workers = options.workers != 0 ? options.workers : std::max(1u, std::thread::hardware_concurrency());
    workers = std::min(workers, kMaxWorkers);
    return static_cast<unsigned>(std::min<std::size_t>(workers, entries));
}

// Each worker takes the next entry, prepares it as far as it can, and writes it
// into the container when its turn comes; the entries land in the given order.
void WriteInTurn(ZipWriter& writer, std::span<const ZipWriterSource> sources, std::vector<std::string>& names,
                 const std::vector<std::size_t>& order, std::vector<ZipWriterOutcome>& outcomes)
{
    // Turns are counted in positions of order, not source indices, so refused sources leave no gap
    // that a later entry would wait on.
    EntryTurn turn;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic counter hands each position to exactly one worker, which makes moving
        // names[i] below safe from a second use.
        for (std::size_t position = next++; position < order.size(); position = next++) {
            const std::size_t i = order[position];
            outcomes[i].result = WriteEntry(writer, turn, position, std::move(names[i]), sources[i].source,
                                            sources[i].plainStored, outcomes[i].error);
            // The turn is passed whatever the result, so a failed entry never blocks the entries
            // after it.
            turn.Pass(position);
        }
    };
    std::vector<std::thread> helpers;
    const unsigned workers = WorkerCount(writer.m_options, order.size());
    try {
        // The calling thread is the last worker, so only workers minus one helpers are started.
        // With zero workers none start, and work() finds order empty.
        while (helpers.size() + 1 < workers)
            helpers.emplace_back(work);
    } catch (...) {
        // Fewer threads only means less at once; the calling thread does the rest.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

// Central records are built in memory, sized by the m_centralSize that each finished entry added,
// and written where the last complete entry ended, followed by the end record.
ZipWriterResult WriteDirectory(ZipWriter& writer)
{
    const std::uint64_t start = writer.m_written;
    std::string central;
    central.reserve(writer.m_centralSize);
    for (const EntryHeader& header : writer.m_entries)
        AppendCentralHeader(central, header);
    // Only the first failure is kept in m_error, so ZipWriterError reports the earliest cause.
    auto failed = [&writer](int error) {
        if (writer.m_error == 0)
            writer.m_error = error;
        return ZipWriterWriteFailed;
    };
    if (start + central.size() + kEndRecordSize > writer.m_options.maxContainerSize)
        return failed(EFBIG);
    if (!ConfirmSpace(writer, start + central.size() + kEndRecordSize))
        return failed(writer.m_stopped);
    const int fd = writer.m_file.Fd();
    if (const int rc = platform::WriteAllAt(fd, central.data(), central.size(), start))
        return failed(rc);
    writer.m_written += central.size();
    const std::string end = EndRecordBytes(writer.m_entries.size(), static_cast<std::uint32_t>(central.size()),
                                           static_cast<std::uint32_t>(start));
    if (const int rc = platform::WriteAllAt(fd, end.data(), end.size(), writer.m_written))
        return failed(rc);
    writer.m_written += end.size();
    return ZipWriterOk;
}

} // namespace

// The errno from creating the file is not kept; the caller only sees an empty handle.
ZipWriterHandle ZipWriterCreate(const std::filesystem::path& output, ZipWriterOptions options)
{
    platform::FileHandle file;
    if (platform::CreateExclusiveForWrite(output, file) != 0)
        return {};
    return ZipWriterCreateOn(std::move(file), std::move(options));
}

ZipWriterHandle ZipWriterCreateOn(platform::FileHandle file, ZipWriterOptions options)
{
    try {
        // An invalid file is refused here, and the catch turns a failed allocation into an empty
        // handle as well.
        if (!file.Valid())
            return {};
        ZipWriterHandle writer(new ZipWriter);
        writer->m_file = std::move(file);
        writer->m_options = std::move(options);
        return writer;
    } catch (...) {
        return {};
    }
}

int ZipWriterError(const ZipWriter* writer) noexcept
{
    if (writer == nullptr)
        return EINVAL;
    // A recorded write failure takes precedence over a free-space refusal.
    return writer->m_error != 0 ? writer->m_error : writer->m_stopped;
}

void ZipWriterRelease(ZipWriter* writer) noexcept
{
    delete writer;
}

ZipWriterResult ZipWriterAddFile(ZipWriter* writer, std::u16string_view name, const std::filesystem::path& source)
{
    if (writer == nullptr)
        return ZipWriterBadArguments;
    try {
        std::string converted;
        int error = 0;
        if (const ZipWriterResult result = CheckName(*writer, name, converted, error))
            return result;
        EntryTurn turn;
        // A fresh EntryTurn at position 0 makes this entry the only one in its sequence.
        return WriteEntry(*writer, turn, 0, std::move(converted), source, false, error);
    } catch (...) {
        return ZipWriterWriteFailed;
    }
}

// If copying the results fails, the vector is empty, so callers get no per-source results at all.
std::vector<ZipWriterResult> ZipWriterAddFiles(ZipWriter* writer, std::span<const ZipWriterSource> sources)
{
    const std::vector<ZipWriterOutcome> outcomes = ZipWriterAddSources(writer, sources);
    try {
        std::vector<ZipWriterResult> results;
        results.reserve(outcomes.size());
        for (const ZipWriterOutcome& outcome : outcomes)
            results.push_back(outcome.result);
        return results;
    } catch (...) {
        return {};
    }
}

std::vector<ZipWriterOutcome> ZipWriterAddSources(ZipWriter* writer, std::span<const ZipWriterSource> sources)
{
    try {
        // Every outcome starts as refused with EINVAL, which is what a null writer returns for
        // each source. Each checked source then resets its error to 0 before CheckName runs.
        std::vector<ZipWriterOutcome> outcomes(sources.size(), ZipWriterOutcome{ZipWriterBadArguments, EINVAL});
        if (writer == nullptr)
            return outcomes;
        std::vector<std::string> names(sources.size());
        std::vector<std::size_t> order;
        order.reserve(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            outcomes[i].error = 0;
            outcomes[i].result = CheckName(*writer, sources[i].name, names[i], outcomes[i].error);
            if (outcomes[i].result == ZipWriterOk)
                order.push_back(i);
        }
        WriteInTurn(*writer, sources, names, order, outcomes);
        return outcomes;
    } catch (...) {
        // Out of memory before any entry was written.
        return std::vector<ZipWriterOutcome>(sources.size(), ZipWriterOutcome{ZipWriterWriteFailed, ENOMEM});
    }
}

ZipWriterResult ZipWriterClose(ZipWriter* writer)
{
    if (writer == nullptr)
        return ZipWriterBadArguments;
    // m_closed is set before anything is written, so a second close returns ZipWriterOk even when
    // the first one failed.
    if (writer->m_closed)
        return ZipWriterOk;
    writer->m_closed = true;
    // The result stays ZipWriterWriteFailed when the writer was stopped or WriteDirectory threw.
    ZipWriterResult result = ZipWriterWriteFailed;
    try {
        // A writer stopped at the free-space reserve has failed as a whole.
        if (writer->m_stopped == 0)
            result = WriteDirectory(*writer);
    } catch (...) {
    }
    // A failed close can report a write lost on the way to the disk.
    if (writer->m_file.Close() != 0)
        result = ZipWriterWriteFailed;
    // Assigning an empty vector releases the header list's memory while the handle lives on until
    // release.
    writer->m_entries = {};
    return result;
}
