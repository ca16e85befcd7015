// Raw DEFLATE decompression of a file through zlib, one read after another into the caller's buffers.
#include "archive/RawInflate.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <zlib.h>

namespace {

// Every handle gets this value when it is built; Valid refuses any pointer whose field differs,
// and RawInflateClose clears the field before it deletes the handle.
constexpr std::uint32_t kHandleMagic = 0x52494E46; // "RINF"
// Each refill reads at most this many bytes, and fewer when the remaining input limit is smaller.
constexpr std::size_t kInputBufferSize = 16384;
// A negative value makes zlib expect raw DEFLATE with a 32 KiB window, so no header or trailer is
// looked for.
constexpr int kRawWindowBits = -15;

// A handle is Ready from open until the first read, Reading once StartEntry succeeds, and Closed
// after ReleaseEntry. Nothing leads back to Ready, so a closed entry answers RawInflateBadHandle
// to every later read and to RawInflateSetInputLimit.
enum class EntryState
{
    Closed,
    Ready,
    Reading,
};

} // namespace

struct RawInflateHandle
{
    std::uint32_t magic = kHandleMagic;
    // Filled only by RawInflateOpen; after RawInflateOpenAt it stays empty and fd is the caller's.
    platform::FileHandle file; // owned when opened by path
    int fd = -1;               // the descriptor read from
    // Where the raw data starts: the descriptor's offset at RawInflateOpen, or the offset passed
    // to RawInflateOpenAt.
    std::uint64_t basePosition = 0;
    int lastResult = RawInflateOk;
    EntryState state = EntryState::Ready;
    std::unique_ptr<unsigned char[]> input;
    std::size_t inputAvailable = 0;
    const unsigned char* inputNext = nullptr;
    std::unique_ptr<z_stream> inflater;
    // 64-bit: a ZIP64 entry's sizes.
    std::optional<std::uint64_t> presetInputLimit;
    // Counts down with each refill; once it reaches 0, no more input is read.
    std::uint64_t remainingInputLimit = 0;
    // Counts down from the expected size; at 0 the entry ends, whether or not the stream has
    // ended.
    std::uint64_t remainingOutput = 0;
    std::uint64_t filePosition = 0;
};

namespace {

bool Valid(const RawInflateHandle* handle)
{
    return handle != nullptr && handle->magic == kHandleMagic;
}

// It checks or resets each member, so a second call changes nothing.
void ReleaseEntry(RawInflateHandle& h)
{
    if (h.inflater) {
        inflateEnd(h.inflater.get());
        h.inflater.reset();
    }
    h.input.reset();
    h.inputAvailable = 0;
    h.inputNext = nullptr;
    h.state = EntryState::Closed;
}

int StartEntry(RawInflateHandle& h, const RawInflateSizes& sizes)
{
    h.input.reset(new (std::nothrow) unsigned char[kInputBufferSize]);
    auto stream = std::unique_ptr<z_stream>(new (std::nothrow) z_stream{});
    // When any allocation or the zlib setup fails, the entry is released and closed, so that
    // handle can no longer be read.
    if (!h.input || !stream || inflateInit2(stream.get(), kRawWindowBits) != Z_OK) {
        ReleaseEntry(h);
        return RawInflateNoMemory;
    }
    h.inflater = std::move(stream);
    // For example, after RawInflateSetInputLimit(h, 1000), a first read with transferCount 4096
    // may take only 1000 raw bytes. Without that call, the 4096 limits the input as well.
    h.remainingInputLimit = h.presetInputLimit.value_or(sizes.transferCount);
    h.remainingOutput = sizes.expectedSize;
    h.filePosition = h.basePosition;
    h.state = EntryState::Reading;
    return RawInflateOk;
}

// Refills the input buffer from the file; false when the read fails or yields nothing.
bool RefillInput(RawInflateHandle& h)
{
    // For example, with 5000 input bytes left, want is 5000, not 16384.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBufferSize, h.remainingInputLimit));
    // The read names its own position and leaves the descriptor's offset alone, so the caller can
    // share the descriptor with RawInflateOpenAt.
    const std::int64_t got = platform::ReadAt(h.fd, h.input.get(), want, h.filePosition);
    if (got <= 0)
        return false;
    h.filePosition += static_cast<std::uint64_t>(got);
    h.inputAvailable = static_cast<std::size_t>(got);
    h.inputNext = h.input.get();
    h.remainingInputLimit -= static_cast<std::uint64_t>(got);
    return true;
}

// Runs the decompressor until the window is full, the expected output is all
// there or the stream ends; returns the bytes produced, 0 after an error.
std::uint32_t Decompress(RawInflateHandle& h, unsigned char* window, std::uint32_t room)
{
    z_stream& zs = *h.inflater;
    std::uint32_t produced = 0;
    for (;;) {
        // Input is read only when the buffer is drained and the limit is not spent; otherwise
        // inflate runs on what is left.
        if (h.inputAvailable == 0 && h.remainingInputLimit != 0 && !RefillInput(h)) {
            h.lastResult = RawInflateReadFailed;
            return 0;
        }
        zs.next_in = const_cast<Bytef*>(h.inputNext);
        zs.avail_in = static_cast<uInt>(h.inputAvailable);
        zs.next_out = window + produced;
        zs.avail_out = room - produced;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // The bytes written in this pass: how far avail_out fell from the room that was still
        // free.
        const std::uint32_t step = (room - produced) - zs.avail_out;
        h.inputNext = zs.next_in;
        h.inputAvailable = zs.avail_in;
        if (rc != Z_OK && rc != Z_STREAM_END) {
            h.lastResult = RawInflateCorrupt;
            return 0;
        }
        h.remainingOutput -= step;
        produced += step;
        if (rc == Z_STREAM_END || h.remainingOutput == 0 || produced == room)
            return produced;
    }
}

} // namespace

int RawInflateOpen(const std::filesystem::path& path, RawInflateHandle** handle)
{
    if (handle == nullptr)
        return RawInflateBadHandle;
    *handle = nullptr;
    auto h = std::unique_ptr<RawInflateHandle>(new (std::nothrow) RawInflateHandle);
    if (!h)
        return RawInflateNoMemory;
    if (platform::OpenForRead(path, h->file) != 0)
        return RawInflateOpenFailed;
    // The offset of the newly opened file becomes where the raw data starts. On any failure the
    // unique_ptr frees the handle, and *handle stays null.
    const off_t position = ::lseek(h->file.Fd(), 0, SEEK_CUR);
    if (position < 0)
        return RawInflatePositionFailed;
    h->basePosition = static_cast<std::uint64_t>(position);
    h->fd = h->file.Fd();
    *handle = h.release();
    return RawInflateOk;
}

int RawInflateOpenAt(int fd, std::uint64_t offset, RawInflateHandle** handle)
{
    if (handle == nullptr)
        return RawInflateBadHandle;
    *handle = nullptr;
    if (fd < 0)
        return RawInflateOpenFailed;
    auto h = std::unique_ptr<RawInflateHandle>(new (std::nothrow) RawInflateHandle);
    if (!h)
        return RawInflateNoMemory;
    h->fd = fd;
    h->basePosition = offset;
    *handle = h.release();
    return RawInflateOk;
}

int RawInflateSetInputLimit(RawInflateHandle* handle, std::uint64_t limit)
{
    if (!Valid(handle) || handle->state != EntryState::Ready)
        return RawInflateBadHandle;
    handle->presetInputLimit = limit;
    return RawInflateOk;
}

int RawInflateRead(RawInflateHandle* handle, RawInflateSizes& sizes, void* buffer)
{
    if (!Valid(handle) || handle->state == EntryState::Closed)
        return RawInflateBadHandle;
    RawInflateHandle& h = *handle;
    h.lastResult = RawInflateOk;
    if (h.state == EntryState::Ready) {
        if (const int rc = StartEntry(h, sizes)) {
            h.lastResult = rc;
            sizes.transferCount = 0;
            return rc;
        }
    }
    // For example, with transferCount 65536 and 10000 bytes still expected, room is 10000. Both
    // operands are at most 32 bits, so the cast keeps the value.
    const auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(sizes.transferCount, h.remainingOutput));
    std::uint32_t produced = 0;
    if (room != 0 && buffer != nullptr)
        produced = Decompress(h, static_cast<unsigned char*>(buffer), room);
    sizes.transferCount = produced;
    // The entry stays open only while there is no error and output is still outstanding. Otherwise
    // it is released and the result returned, so an error closes it.
    if (h.lastResult == RawInflateOk && h.remainingOutput != 0)
        return RawInflateMoreOutput;
    const int result = h.lastResult;
    ReleaseEntry(h);
    return result;
}

void RawInflateClose(RawInflateHandle* handle)
{
    if (!Valid(handle))
        return;
    ReleaseEntry(*handle);
    handle->magic = 0;
    delete handle;
}
