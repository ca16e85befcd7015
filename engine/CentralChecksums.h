// The CRC-32 and sizes the central directory's records give, by entry name, for
// the local headers that do not carry a CRC-32 of their own (flag bit 3 with
// sizes in the header), so that the scan can check their data.
#pragma once

#include "engine/StopRequest.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class ScanReader;
struct DirectoryPlace;

class CentralChecksums
{
public:
    struct Values
    {
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
    };

    // Reads the records of the directory at place, one after another, up to the
    // first that is not whole inside it, or a stop request. Keeps a name's hash
    // and three numbers per record: memory linear in the directory's size.
    void Read(ScanReader& reader, const DirectoryPlace& place, const IStopRequest& stop);

    // The CRC-32 of the records of that name whose sizes are these; nothing when
    // there is none, or when they disagree.
    [[nodiscard]] std::optional<std::uint32_t> CrcOf(std::string_view name, std::uint64_t compressedSize,
                                                     std::uint64_t uncompressedSize) const;

private:
    struct Item
    {
        std::uint64_t hash;
        Values values;
    };
    std::vector<Item> m_items; // sorted by hash
};
