// The central directory's CRC-32 values by entry name, for headers without one.
#include "engine/CentralChecksums.h"

#include "engine/EndRecord.h"
#include "engine/ScanReader.h"
#include "engine/ZipFields.h"

#include <algorithm>
#include <functional>

namespace {

constexpr std::size_t kCentralRecordSize = 46;   // signature included
constexpr std::size_t kStopCheckInterval = 4096; // records read between two looks at the stop flag

std::uint64_t Hash(std::string_view name)
{
    return std::hash<std::string_view>{}(name);
}

} // namespace

void CentralChecksums::Read(ScanReader& reader, const DirectoryPlace& place, const IStopRequest& stop)
{
    const std::uint64_t end = place.offset + place.size;
    std::uint64_t at = place.offset;
    while (end - at >= kCentralRecordSize) {
        if (m_items.size() % kStopCheckInterval == 0 && stop.StopRequested())
            break;
        const unsigned char* p = reader.Range(at, kCentralRecordSize);
        if (p == nullptr || p[0] != 'P' || p[1] != 'K' || p[2] != 0x01 || p[3] != 0x02)
            break;
        const std::uint16_t nameLength = U16(p + 28);
        const std::uint16_t extraLength = U16(p + 30);
        const std::uint16_t commentLength = U16(p + 32);
        Item item{0, Values{U32(p + 16), U32(p + 20), U32(p + 24)}};
        const std::uint64_t recordSize = kCentralRecordSize + nameLength + extraLength + commentLength;
        if (end - at < recordSize)
            break;
        const unsigned char* name = reader.Range(at + kCentralRecordSize, nameLength);
        if (name == nullptr)
            break;
        item.hash = Hash(NameBytes(name, nameLength));
        if (const unsigned char* extra = reader.Range(at + kCentralRecordSize + nameLength, extraLength)) {
            std::uint64_t offset = U32(p + 42);
            std::uint64_t* const fields[] = {&item.values.uncompressedSize, &item.values.compressedSize, &offset};
            (void)ReadZip64Values(extra, extraLength, fields, 3, false);
        }
        m_items.push_back(item);
        at += recordSize;
    }
    std::sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) { return a.hash < b.hash; });
}

std::optional<std::uint32_t> CentralChecksums::CrcOf(std::string_view name, std::uint64_t compressedSize,
                                                     std::uint64_t uncompressedSize) const
{
    const std::uint64_t hash = Hash(name);
    const auto first = std::lower_bound(m_items.begin(), m_items.end(), hash,
                                        [](const Item& item, std::uint64_t h) { return item.hash < h; });
    std::optional<std::uint32_t> crc;
    for (auto it = first; it != m_items.end() && it->hash == hash; ++it) {
        if (it->values.compressedSize != compressedSize || it->values.uncompressedSize != uncompressedSize)
            continue;
        if (crc && *crc != it->values.crc)
            return std::nullopt;
        crc = it->values.crc;
    }
    return crc;
}
