// Where a raw DEFLATE stream ends: for an entry whose sizes follow its data in a
// descriptor without signature, the data ends where its stream does.
#pragma once

#include <cstdint>
#include <functional>

struct DeflateStreamEnd
{
    bool ended = false;                 // the stream ended within the limits
    std::uint64_t inputRead = 0;        // bytes read from the file, whether it ended or not
    std::uint64_t compressedSize = 0;   // when it ended: input bytes up to its last block
    std::uint64_t uncompressedSize = 0; // the bytes inflated
    std::uint32_t crc = 0;              // their CRC-32
};

// Inflates the raw DEFLATE stream at offset of fd to its end, reading at most
// inputLimit bytes and inflating at most outputLimit. It has not ended when the
// stream breaks, a read fails, a limit is reached first, or keepGoing (asked
// between chunks) says no.
DeflateStreamEnd FindDeflateStreamEnd(int fd, std::uint64_t offset, std::uint64_t inputLimit, std::uint64_t outputLimit,
                                      const std::function<bool()>& keepGoing);
