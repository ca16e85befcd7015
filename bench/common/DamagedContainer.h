// The generated damaged container shared by the benchmarks (about 200 MB: half
// stored incompressible "pictures", half deflated presentation-like text, and
// zeros where the central directory was).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace deckmend_bench {

// A local header with the given fields and name (no extra field).
std::string LocalHeader(const std::string& name, unsigned method, std::uint32_t crc, std::uint32_t c, std::uint32_t u);
// The CRC-32 of data, and its raw DEFLATE stream at a zlib level.
std::uint32_t Crc32(const std::string& data);
std::string RawDeflate(const std::string& data, int level);
// size bytes that do not compress, from the xorshift state x.
std::string Incompressible(std::size_t size, std::uint32_t& x);
// Writes the container; returns the bytes of stored and of (uncompressed) deflated entries.
// With presentationParts, a mimetype and a one-slide content.xml come first, so
// every front end takes the file for a presentation and saves a container.
void GenerateDamagedContainer(const std::filesystem::path& path, std::uint64_t& storedBytes, std::uint64_t& textBytes,
                              bool presentationParts = false);

} // namespace deckmend_bench
