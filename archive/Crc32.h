// The CRC-32 of ZIP entries, continued chunk by chunk: Crc32(0, ...) starts a
// sum, and Crc32(sum, next chunk) carries it on. Computed with the processor's
// carry-less multiply where there is one, several times faster than zlib's,
// which matters because every extracted and every packed byte passes through it.
#pragma once

#include <cstddef>
#include <cstdint>

std::uint32_t Crc32(std::uint32_t sum, const void* data, std::size_t size);
