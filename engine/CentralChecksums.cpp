// The central directory's CRC-32 values by entry name, for headers without one.
#include "engine/CentralChecksums.h"

#include "engine/EndRecord.h"
#include "engine/ScanReader.h"
#include "engine/ZipFields.h"

#include <algorithm>
#include <functional>

namespace {

// The fixed part of a record; the name, extra field and comment follow it.
constexpr std::size_t kCentralRecordSize = 46;    // signature included
constexpr std::uint16_t kFlagDescriptor = 0x0008; // the local header leaves its CRC-32 to a descriptor
constexpr std::size_t kStopCheckInterval = 4096;  // records read between two looks at the stop flag

// Names are kept only as hashes, so two names with the same hash share one run of items, and CrcOf
// tells them apart only by their sizes.
std::uint64_t NameHash(std::string_view name)
{
    return std::hash<std::string_view>{}(name);
}

// Multiplying the compressed size, with 64-bit wrap-around, before the xor makes swapped sizes
// such as (10, 20) and (20, 10) usually hash apart. The final xor folds the high half into the 32
// bits kept.
std::uint32_t SizesHash(std::uint64_t compressedSize, std::uint64_t uncompressedSize)
{
    const std::uint64_t h = std::hash<std::uint64_t>{}(compressedSize * 0x9E3779B97F4A7C15ULL ^ uncompressedSize);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

} // namespace

// at never passes end, because it only grows by a recordSize already checked against end - at. The
// unsigned subtractions therefore never wrap.
void CentralChecksums::Read(ScanReader& reader, const DirectoryPlace& place, const IStopRequest& stop)
{
    const std::uint64_t end = place.offset + place.size;
    std::uint64_t at = place.offset;
    for (std::size_t records = 0; end - at >= kCentralRecordSize && m_items.size() < kMaxRecords; ++records) {
        // Checked on records 0, 4096, 8192 and so on.
        if (records % kStopCheckInterval == 0 && stop.StopRequested())
            break;
        const unsigned char* p = reader.Range(at, kCentralRecordSize);
        if (p == nullptr || p[0] != 'P' || p[1] != 'K' || p[2] != 0x01 || p[3] != 0x02)
            break;
        const std::uint16_t flags = U16(p + 8);
        const std::uint32_t crc = U32(p + 16);
        std::uint64_t compressedSize = U32(p + 20);
        std::uint64_t uncompressedSize = U32(p + 24);
        std::uint64_t offset = U32(p + 42);
        const std::uint16_t nameLength = U16(p + 28);
        const std::uint16_t extraLength = U16(p + 30);
        const std::uint16_t commentLength = U16(p + 32);
        // At most 46 + 3 × 65535 bytes, so no overflow in 64 bits.
        const std::uint64_t recordSize = kCentralRecordSize + nameLength + extraLength + commentLength;
        if (end - at < recordSize)
            break;
        if ((flags & kFlagDescriptor) != 0) {
            const unsigned char* name = reader.Range(at + kCentralRecordSize, nameLength);
            if (name == nullptr)
                break;
            const std::uint64_t nameHash = NameHash(NameBytes(name, nameLength));
            if (const unsigned char* extra = reader.Range(at + kCentralRecordSize + nameLength, extraLength)) {
                // The pointers follow the order in which the ZIP64 extra field stores its values.
                std::uint64_t* const fields[] = {&uncompressedSize, &compressedSize, &offset};
                (void)ReadZip64Values(extra, extraLength, fields, 3, false);
            }
            m_items.push_back(Item{nameHash, SizesHash(compressedSize, uncompressedSize), crc});
        }
        at += recordSize;
    }
    // Sorted so that CrcOf can find a name's run with one binary search.
    std::sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return a.nameHash < b.nameHash; });
}

std::optional<std::uint32_t> CentralChecksums::CrcOf(std::string_view name, std::uint64_t compressedSize,
                                                     std::uint64_t uncompressedSize) const
{
    const std::uint64_t nameHash = NameHash(name);
    const std::uint32_t sizesHash = SizesHash(compressedSize, uncompressedSize);
    const auto first = std::lower_bound(m_items.begin(), m_items.end(), nameHash,
                                        [](const Item& item, std::uint64_t h) { return item.nameHash < h; });
    std::optional<std::uint32_t> crc;
    // Duplicate names, or names with the same hash, give several items; only those whose sizes
    // hash alike count.
    for (auto it = first; it != m_items.end() && it->nameHash == nameHash; ++it) {
        if (it->sizesHash != sizesHash)
            continue;
        // Matching records with different CRC-32s, say A and B, give nothing rather than either
        // one.
        if (crc && *crc != it->crc)
            return std::nullopt;
        crc = it->crc;
    }
    return crc;
}
