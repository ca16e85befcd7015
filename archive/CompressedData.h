// The rule that picks a stored entry over a deflated one from the data itself:
// pictures whose format already compresses them, and any data that the fastest
// deflate cannot shrink, gain nothing from level 8 and cost most of a save.
#pragma once

#include <cstddef>

namespace zipwriter {

// How much of the start of a source the rule looks at.
inline constexpr std::size_t kCompressedDataProbe = std::size_t{64} << 10;

// True when head, the first bytes of a source (up to kCompressedDataProbe of
// them), begins with a PNG, JPEG, GIF or TIFF signature, or keeps 98 % or more
// of its size under zlib at level 1. Empty data is not compressed data.
[[nodiscard]] bool IsCompressedData(const unsigned char* head, std::size_t size);

} // namespace zipwriter
