// Finding the end of a raw DEFLATE stream by inflating it.
#include "engine/DeflateStreamEnd.h"

#include "archive/Crc32.h"
#include "platform/FileSystem.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// The size of each half of the one buffer: input read per step, and output inflated per inflate
// call.
constexpr std::size_t kChunk = 64 * 1024;

} // namespace

DeflateStreamEnd FindDeflateStreamEnd(int fd, std::uint64_t offset, std::uint64_t inputLimit, std::uint64_t outputLimit,
                                      const std::function<bool()>& keepGoing)
{
    DeflateStreamEnd found;
    // A failed allocation, like a failed init below, returns found with ended still false.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[2 * kChunk]);
    if (!buffer)
        return found;
    z_stream stream{};
    // Negative window bits select raw DEFLATE, with no zlib header or trailer to expect.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return found;
    // Ends the inflate state on every return once init has succeeded.
    struct End
    {
        z_stream* s;
        ~End() { (void)inflateEnd(s); }
    } end{&stream};
    unsigned char* input = buffer.get();
    unsigned char* output = buffer.get() + kChunk;
    for (;;) {
        // Checked between inflate calls, so the stop request and the output limit take effect
        // before the next step, not within one.
        if (!keepGoing() || found.uncompressedSize > outputLimit)
            return found;
        if (stream.avail_in == 0) {
            // All input up to the limit was consumed without reaching the end: not ended.
            if (found.inputRead == inputLimit)
                return found;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(inputLimit - found.inputRead, kChunk));
            const std::int64_t got = platform::ReadAt(fd, input, want, offset + found.inputRead);
            if (got <= 0)
                return found;
            found.inputRead += static_cast<std::uint64_t>(got);
            stream.next_in = input;
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = output;
        stream.avail_out = kChunk;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = kChunk - stream.avail_out;
        found.uncompressedSize += got;
        found.crc = Crc32(found.crc, output, got);
        if (rc == Z_STREAM_END) {
            found.ended = true;
            // Bytes still unused in the buffer lie past the last block and are not counted: 100000
            // read with 2000 unused gives 98000.
            found.compressedSize = found.inputRead - stream.avail_in;
            return found;
        }
        // Any other code, such as Z_DATA_ERROR for corrupt data, ends the search without an end.
        if (rc != Z_OK)
            return found; // the stream breaks
    }
}
