// CRC-32 through libdeflate, whose sums equal zlib's crc32().
#include "archive/Crc32.h"

#include <libdeflate.h>

std::uint32_t Crc32(std::uint32_t sum, const void* data, std::size_t size)
{
    return size == 0 ? sum : libdeflate_crc32(sum, data, size);
}
