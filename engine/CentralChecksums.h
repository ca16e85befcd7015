// The CRC-32 and sizes the central directory's records give, by entry name, for
// the local headers that do not carry a CRC-32 of their own (flag bit 3 with
// sizes in the header), so that the scan can check their data.
#pragma once

#include "engine/StopRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class ScanReader;
struct DirectoryPlace;

class CentralChecksums
{
public:
    // Reads the records of the directory at place, one after another, up to the
    // first that is not whole inside it, or a stop request. Keeps 16 bytes for
    // each record with flag bit 3 (the others' local headers carry their own
    // CRC-32), and at most kMaxRecords of them: memory bounded whatever the
    // directory claims.
    void Read(ScanReader& reader, const DirectoryPlace& place, const IStopRequest& stop);
    static constexpr std::size_t kMaxRecords = 1 << 18;

    // The CRC-32 of the records of that name whose sizes are these; nothing when
    // there is none, or when they disagree.
    [[nodiscard]] std::optional<std::uint32_t> CrcOf(std::string_view name, std::uint64_t compressedSize,
                                                     std::uint64_t uncompressedSize) const;

private:
    struct Item
    {
        std::uint64_t nameHash;
        std::uint32_t sizesHash;
        std::uint32_t crc;
    };
    std::vector<Item> m_items; // sorted by name hash
};
