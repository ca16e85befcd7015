// One entry of a container: reading the source, compressing or copying it, and the
// headers before and after its data.

#include "archive/ZipWriterEntry.h"

#include "archive/CompressedData.h"
#include "archive/Crc32.h"
#include "platform/DiskSpace.h"
#include "platform/FileInfo.h"
#include "platform/FileSystem.h"

#include <zlib.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zipwriter {

namespace {

// Larger than the 16 KiB the format's tools traditionally use: fewer system calls
// per megabyte, and the compressed bytes do not depend on it.
constexpr std::size_t kReadChunk = std::size_t{256} << 10;
constexpr std::size_t kOutputChunk = std::size_t{256} << 10;
static_assert(kCompressedDataProbe <= kReadChunk, "the look at a source's head fits the read buffer");

// The free space is confirmed this far ahead of the container's end.
constexpr std::uint64_t kSpaceCheckStep = std::uint64_t{1} << 20;

constexpr int kDeflateLevel = 8;
constexpr int kDeflateWindowBits = -15; // raw stream: no zlib header or trailer
constexpr int kDeflateMemoryLevel = 8;

// The compressor of one entry; no state survives from one entry to the next.
class Deflater
{
public:
    Deflater()
    {
        m_ready = deflateInit2(&m_stream, kDeflateLevel, Z_DEFLATED, kDeflateWindowBits, kDeflateMemoryLevel,
                               Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool Ready() const { return m_ready; }
    z_stream& Stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

// Compressed bytes of an entry whose turn has not come, beyond what memory may
// hold: a file without a name, so nothing is left behind whatever happens.
class Spill
{
public:
    bool Usable() const { return !m_refused; }
    int Fd() const { return m_file.Fd(); }
    std::uint64_t Size() const { return m_size; }

    // Appends all of the bytes or, when the file cannot be had or would eat into
    // the free-space reserve, none of them.
    bool Append(const void* data, std::size_t size)
    {
        if (m_refused || (!m_file.Valid() && !Open()))
            return false;
        if (platform::CheckFreeSpace(m_file.Fd(), size) != 0 ||
            platform::WriteAllAt(m_file.Fd(), data, size, m_size) != 0) {
            m_refused = true;
            return false;
        }
        m_size += size;
        return true;
    }

private:
    bool Open()
    {
        platform::Path folder;
        if (platform::PrivateTempFolder(folder) == 0)
            m_file = platform::FileHandle(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        m_refused = !m_file.Valid();
        return !m_refused;
    }

    platform::FileHandle m_file;
    std::uint64_t m_size = 0;
    bool m_refused = false;
};

class EntryWriter
{
public:
    EntryWriter(ZipWriter& writer, EntryTurn& turn, std::size_t index)
        : m_writer(writer)
        , m_turn(turn)
        , m_index(index)
    {
    }

    ZipWriterResult Write(std::string name, const std::filesystem::path& source, bool plain);
    int Error() const { return m_error; }

private:
    void Run(const std::filesystem::path& source, bool plain);
    bool ChooseMethod(int fd, bool plain);
    void Transfer(int fd);
    bool Deflate(Deflater& deflater, std::size_t inputSize);
    bool ReadChunk(int fd, std::size_t& size);
    bool Emit(const unsigned char* data, std::size_t size);
    bool Start();
    bool PutData(const void* data, std::size_t size);
    bool Fits(std::uint64_t end) const;
    void Finish();
    void Withdraw();
    bool Fail(ZipWriterResult result, int error)
    {
        if (m_result == ZipWriterOk) {
            m_result = result;
            m_error = error;
        }
        return false;
    }
    bool Hold(const unsigned char* data, std::size_t size);
    bool StopRequested() const { return m_writer.m_options.stopRequested && m_writer.m_options.stopRequested(); }
    bool SpillHeld();
    bool PutSpill();

    ZipWriter& m_writer;
    EntryTurn& m_turn;
    const std::size_t m_index;
    EntryHeader m_header;
    ZipWriterResult m_result = ZipWriterOk;
    int m_error = 0;
    bool m_started = false; // the local header's place in the container is taken
    std::uint64_t m_start = 0;
    std::uint64_t m_dataSize = 0; // compressed bytes in the container so far
    std::uint64_t m_reach = 0;    // end of the furthest write attempted
    std::uint64_t m_read = 0;
    std::uint32_t m_crc = 0;
    std::string m_held; // compressed bytes produced before the entry's turn came
    Spill m_spill;      // and those beyond what memory may hold, before the held ones
    std::vector<unsigned char> m_input;
    std::vector<unsigned char> m_output;
};

ZipWriterResult EntryWriter::Write(std::string name, const std::filesystem::path& source, bool plain)
{
    try {
        m_header.withoutExtra = plain;
        m_header.name = std::move(name);
        Run(source, plain);
    } catch (...) {
        Fail(ZipWriterWriteFailed, ENOMEM);
    }
    if (m_result != ZipWriterOk) {
        m_turn.Await(m_index);
        Withdraw();
        if (m_result == ZipWriterWriteFailed && m_writer.m_error == 0)
            m_writer.m_error = m_error;
    }
    return m_result;
}

void EntryWriter::Run(const std::filesystem::path& source, bool plain)
{
    if (StopRequested())
        return (void)Fail(ZipWriterWriteFailed, ECANCELED);
    platform::FileHandle file;
    platform::FileInfo info;
    if (const int rc = platform::OpenForRead(source, file))
        return (void)Fail(ZipWriterSourceFailed, rc);
    if (const int rc = platform::ReadFileInfo(file.Fd(), info))
        return (void)Fail(ZipWriterSourceFailed, rc);
    if (info.size > kMaxSourceSize)
        return (void)Fail(ZipWriterSourceFailed, EFBIG);
    (void)::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    m_input.resize(kReadChunk);
    if (!ChooseMethod(file.Fd(), plain))
        return;
    DescribeSource(info, m_header);
    // Stored data costs nothing to make, and holding it back until its turn would
    // only copy it once more (measured: a third slower), so it waits before it reads.
    if (m_header.method == kMethodStored)
        m_turn.Await(m_index);
    if (m_turn.Arrived(m_index) && !Start())
        return;
    Transfer(file.Fd());
    if (m_result == ZipWriterOk)
        Finish();
}

// Stored when the caller asks for it, the name has an archive suffix, or the data
// is compressed already (read from a look at its head, before the one pass over
// it); deflated otherwise, an empty source included.
bool EntryWriter::ChooseMethod(int fd, bool plain)
{
    bool stored = plain || HasStoredSuffix(m_header.name);
    if (!stored) {
        const std::int64_t n = platform::ReadAt(fd, m_input.data(), kCompressedDataProbe, 0);
        if (n < 0)
            return Fail(ZipWriterSourceFailed, errno);
        stored = IsCompressedData(m_input.data(), static_cast<std::size_t>(n));
    }
    m_header.method = stored ? kMethodStored : kMethodDeflated;
    return true;
}

// One pass over the source: every byte read goes into the CRC and the count, and
// then into the container, copied or compressed.
void EntryWriter::Transfer(int fd)
{
    if (m_header.method == kMethodStored) {
        for (std::size_t size = 0; ReadChunk(fd, size) && size > 0;) {
            if (!Emit(m_input.data(), size))
                return;
        }
        return;
    }
    Deflater deflater;
    if (!deflater.Ready())
        return (void)Fail(ZipWriterWriteFailed, ENOMEM);
    m_output.resize(kOutputChunk);
    for (std::size_t size = 0; ReadChunk(fd, size);) {
        if (!Deflate(deflater, size) || size == 0)
            return;
    }
}

// Feeds one chunk, or with an empty chunk ends the stream, as a one-shot call
// with the whole source would: no flush points inside the stream.
bool EntryWriter::Deflate(Deflater& deflater, std::size_t inputSize)
{
    z_stream& stream = deflater.Stream();
    stream.next_in = m_input.data();
    stream.avail_in = static_cast<uInt>(inputSize);
    const int flush = inputSize == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
        stream.next_out = m_output.data();
        stream.avail_out = static_cast<uInt>(m_output.size());
        rc = deflate(&stream, flush);
        if (rc == Z_STREAM_ERROR)
            return Fail(ZipWriterWriteFailed, EIO);
        const std::size_t produced = m_output.size() - stream.avail_out;
        if (produced > 0 && !Emit(m_output.data(), produced))
            return false;
    } while (stream.avail_out == 0 && rc != Z_STREAM_END);
    if (flush == Z_FINISH && rc != Z_STREAM_END)
        return Fail(ZipWriterWriteFailed, EIO);
    return true;
}

bool EntryWriter::ReadChunk(int fd, std::size_t& size)
{
    if (StopRequested())
        return Fail(ZipWriterWriteFailed, ECANCELED);
    const std::int64_t n = platform::ReadAt(fd, m_input.data(), m_input.size(), m_read);
    if (n < 0)
        return Fail(ZipWriterSourceFailed, errno);
    size = static_cast<std::size_t>(n);
    m_read += size;
    // A source that grows past the 32-bit size fields while it is read.
    if (m_read > kMaxSourceSize)
        return Fail(ZipWriterSourceFailed, EFBIG);
    m_crc = Crc32(m_crc, m_input.data(), size);
    if (size > 0 && m_writer.m_options.afterSourceRead)
        m_writer.m_options.afterSourceRead(m_read);
    return true;
}

// Writes straight into the container once the entry's turn has come; before that,
// holds the bytes, and waits for the turn when too many are held.
bool EntryWriter::Emit(const unsigned char* data, std::size_t size)
{
    if (!m_started && m_turn.Arrived(m_index) && !Start())
        return false;
    if (m_started)
        return PutData(data, size);
    // Once spilling, new bytes follow the spilled ones; after a refused append
    // they are held, after the spilled ones, until the turn comes.
    if (m_held.empty() && m_spill.Size() > 0 && m_spill.Append(data, size))
        return true;
    if (Hold(data, size) || SpillHeld())
        return true;
    m_turn.Await(m_index);
    return Start();
}

// Moves the held bytes to the spill file; false when it cannot take them.
bool EntryWriter::SpillHeld()
{
    if (!m_writer.m_options.spillToDisk || !m_spill.Usable() || !m_spill.Append(m_held.data(), m_held.size()))
        return false;
    m_held.clear();
    return true;
}

// The spilled bytes, at the start of the entry's data.
bool EntryWriter::PutSpill()
{
    std::vector<unsigned char> buffer(std::min<std::uint64_t>(m_spill.Size(), kReadChunk));
    for (std::uint64_t done = 0; done < m_spill.Size();) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), m_spill.Size() - done));
        const std::int64_t got = platform::ReadAt(m_spill.Fd(), buffer.data(), want, done);
        if (got != static_cast<std::int64_t>(want))
            return Fail(ZipWriterWriteFailed, got < 0 ? errno : EIO);
        if (!PutData(buffer.data(), want))
            return false;
        done += want;
    }
    return true;
}

// Keeps the bytes until the entry's turn; false once the entry holds its share.
// The buffer grows to the limit and no further, so the writer's memory is the
// workers times the limit (a doubling string could take twice that).
bool EntryWriter::Hold(const unsigned char* data, std::size_t size)
{
    const std::size_t limit = m_writer.m_options.maxHeldBytes;
    const std::size_t needed = m_held.size() + size;
    if (needed > m_held.capacity())
        m_held.reserve(std::max(needed, std::min(m_held.capacity() * 2, limit + kOutputChunk)));
    m_held.append(reinterpret_cast<const char*>(data), size);
    return m_held.size() < limit;
}

// The entry's turn: it starts at the end of the last complete entry with the
// provisional header, followed by whatever data was held.
bool EntryWriter::Start()
{
    if (m_writer.m_stopped != 0)
        return Fail(ZipWriterWriteFailed, m_writer.m_stopped);
    if (m_writer.m_entries.size() >= kZipWriterMaxEntries)
        return Fail(ZipWriterBadArguments, EMFILE);
    m_started = true;
    m_start = m_writer.m_written;
    m_reach = m_start;
    m_header.localHeaderOffset = static_cast<std::uint32_t>(m_start);
    const std::string header = LocalHeaderBytes(m_header);
    if (!Fits(m_start + header.size()))
        return Fail(ZipWriterWriteFailed, EFBIG);
    if (!ConfirmSpace(m_writer, m_start + header.size()))
        return Fail(ZipWriterWriteFailed, m_writer.m_stopped);
    m_reach = m_start + header.size();
    if (const int rc = platform::WriteAllAt(m_writer.m_file.Fd(), header.data(), header.size(), m_start))
        return Fail(ZipWriterWriteFailed, rc);
    const bool written = PutSpill() && PutData(m_held.data(), m_held.size());
    std::string().swap(m_held);
    return written;
}

bool EntryWriter::PutData(const void* data, std::size_t size)
{
    const std::uint64_t offset = m_start + LocalRecordSize(m_header) + m_dataSize;
    if (!Fits(offset + size))
        return Fail(ZipWriterWriteFailed, EFBIG);
    if (!ConfirmSpace(m_writer, offset + size))
        return Fail(ZipWriterWriteFailed, m_writer.m_stopped);
    m_reach = std::max(m_reach, offset + size);
    if (const int rc = platform::WriteAllAt(m_writer.m_file.Fd(), data, size, offset))
        return Fail(ZipWriterWriteFailed, rc);
    m_dataSize += size;
    return true;
}

// Whether the container, ending at end with this entry, still leaves room for the
// central directory with this entry's record and the end record.
bool EntryWriter::Fits(std::uint64_t end) const
{
    return end + m_writer.m_centralSize + CentralRecordSize(m_header) + kEndRecordSize <=
           m_writer.m_options.maxContainerSize;
}

void EntryWriter::Finish()
{
    m_turn.Await(m_index);
    if (!m_started && !Start())
        return;
    FinishHeader(m_header, m_crc, m_dataSize, m_read);
    const std::string header = LocalHeaderBytes(m_header);
    if (const int rc = platform::WriteAllAt(m_writer.m_file.Fd(), header.data(), header.size(), m_start))
        return (void)Fail(ZipWriterWriteFailed, rc);
    const std::uint64_t centralSize = CentralRecordSize(m_header);
    m_writer.m_entries.push_back(m_header);
    m_writer.m_written = m_start + header.size() + m_dataSize;
    m_writer.m_centralSize += centralSize;
}

// A failed entry is cut off again, so the container holds only listed entries
// and stays within its size. Should that fail, later entries follow its bytes.
void EntryWriter::Withdraw()
{
    if (!m_started)
        return;
    if (::ftruncate(m_writer.m_file.Fd(), static_cast<off_t>(m_start)) == 0)
        m_writer.m_written = m_start;
    else
        m_writer.m_written = m_reach;
}

} // namespace

bool ConfirmSpace(ZipWriter& writer, std::uint64_t end)
{
    if (writer.m_stopped != 0)
        return false;
    if (end <= writer.m_spaceConfirmed)
        return true;
    // The file already reaches about as far as the last check asked for, so only
    // the bytes past that, and a step beyond end, are new; one call per MiB.
    const std::uint64_t more = end - std::min(end, writer.m_spaceChecked) + kSpaceCheckStep;
    const int fd = writer.m_file.Fd();
    const int rc = writer.m_options.checkFreeSpace ? writer.m_options.checkFreeSpace(fd, more)
                                                   : platform::CheckFreeSpace(fd, more);
    if (rc != 0) {
        writer.m_stopped = rc;
        return false;
    }
    writer.m_spaceChecked = end;
    writer.m_spaceConfirmed = end + kSpaceCheckStep;
    return true;
}

void EntryTurn::Await(std::size_t index)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return Arrived(index); });
}

void EntryTurn::Pass(std::size_t index)
{
    {
        std::lock_guard lock(m_mutex);
        m_head.store(index + 1, std::memory_order_release);
    }
    m_changed.notify_all();
}

ZipWriterResult WriteEntry(ZipWriter& writer, EntryTurn& turn, std::size_t index, std::string name,
                           const std::filesystem::path& source, bool plain, int& error) noexcept
{
    EntryWriter entry(writer, turn, index);
    const ZipWriterResult result = entry.Write(std::move(name), source, plain);
    error = entry.Error();
    return result;
}

} // namespace zipwriter
