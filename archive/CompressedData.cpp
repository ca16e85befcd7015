// Telling compressed data apart: picture signatures first, then a trial run of
// zlib's fastest level over the head of the data.
#include "archive/CompressedData.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace zipwriter {

namespace {

using namespace std::string_view_literals;

// Formats whose pixels are compressed already.
constexpr std::array kPictureSignatures = {
    "\x89PNG\r\n\x1A\n"sv, // PNG
    "\xFF\xD8\xFF"sv,      // JPEG
    "GIF87a"sv,
    "GIF89a"sv,
    "II*\0"sv, // TIFF, little-endian
    "MM\0*"sv, // TIFF, big-endian
};

// Data whose fastest deflate keeps at least this share of its size is stored.
constexpr std::size_t kKeptPercent = 98;

constexpr int kTrialLevel = 1;
constexpr int kTrialWindowBits = -15; // raw, as the entry's data would be
constexpr int kTrialMemoryLevel = 8;

bool StartsWithPicture(const unsigned char* head, std::size_t size)
{
    return std::any_of(kPictureSignatures.begin(), kPictureSignatures.end(), [&](std::string_view signature) {
        return size >= signature.size() && std::memcmp(head, signature.data(), signature.size()) == 0;
    });
}

// Bytes of the raw deflate stream of data at the trial level; the output only
// counts, so it goes through a small buffer. 0 when zlib has no memory for it.
std::size_t TrialDeflateSize(const unsigned char* data, std::size_t size)
{
    z_stream stream{};
    if (deflateInit2(&stream, kTrialLevel, Z_DEFLATED, kTrialWindowBits, kTrialMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return 0;
    std::array<unsigned char, 16384> sink{};
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    do {
        stream.next_out = sink.data();
        stream.avail_out = static_cast<uInt>(sink.size());
        rc = deflate(&stream, Z_FINISH);
    } while (rc == Z_OK); // with Z_FINISH, Z_OK means: more output to come
    const std::size_t produced = rc == Z_STREAM_END ? stream.total_out : 0;
    deflateEnd(&stream);
    return produced;
}

} // namespace

bool IsCompressedData(const unsigned char* head, std::size_t size)
{
    size = std::min(size, kCompressedDataProbe);
    if (size == 0)
        return false;
    if (StartsWithPicture(head, size))
        return true;
    return TrialDeflateSize(head, size) * 100 >= size * kKeptPercent;
}

} // namespace zipwriter
