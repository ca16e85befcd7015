// The damaged presentation of pictures the save benchmarks repair and pack: about
// 200 MB of stored pictures (real signatures, random content, as office
// applications store them) with the presentation's XML parts deflated, and
// zeros where the central directory was.
#pragma once

#include <cstdint>
#include <filesystem>

namespace deckmend_bench {

// Writes the container; returns the bytes of its pictures and of its XML parts
// (uncompressed).
void GeneratePictureContainer(const std::filesystem::path& path, std::uint64_t& pictureBytes, std::uint64_t& xmlBytes);

} // namespace deckmend_bench
