// The central directory found from the end record and the ZIP64 end record.
#include "engine/EndRecord.h"

#include "engine/ScanReader.h"
#include "engine/ZipFields.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kEndRecordSize = 22;      // signature included, comment excluded
constexpr std::size_t kMaxComment = 0xFFFF;     // the end record's comment length field
constexpr std::size_t kLocatorSize = 20;        // ZIP64 end record locator
constexpr std::size_t kZip64EndRecordSize = 56; // without its extensible data
constexpr std::uint16_t kCountMarker = 0xFFFF;  // the count is in the ZIP64 end record
constexpr std::uint64_t kDirectoryMarker = kZip64Marker;

bool HasSignature(ScanReader& reader, std::uint64_t offset, unsigned char third, unsigned char fourth)
{
    const unsigned char* p = reader.Range(offset, 4);
    return p != nullptr && p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// The last end record whose comment fits in the file: its offset.
std::optional<std::uint64_t> FindEndRecord(ScanReader& reader)
{
    const std::uint64_t length = reader.Length();
    if (length < kEndRecordSize)
        return std::nullopt;
    const auto window = static_cast<std::size_t>(std::min<std::uint64_t>(length, kEndRecordSize + kMaxComment));
    const std::uint64_t start = length - window;
    const unsigned char* tail = reader.Range(start, window);
    if (tail == nullptr)
        return std::nullopt;
    for (std::size_t at = window - kEndRecordSize + 1; at-- > 0;) {
        const unsigned char* p = tail + at;
        if (p[0] != 'P' || p[1] != 'K' || p[2] != 0x05 || p[3] != 0x06)
            continue;
        if (at + kEndRecordSize + U16(p + 20) <= window)
            return start + at;
    }
    return std::nullopt;
}

// The directory of size bytes that ends at end, or else at the offset claimed.
std::optional<DirectoryPlace> PlaceDirectory(ScanReader& reader, std::uint64_t end, std::uint64_t size,
                                             std::uint64_t claimed)
{
    if (size == 0)
        return std::nullopt;
    if (size <= end && HasSignature(reader, end - size, 0x01, 0x02))
        return DirectoryPlace{end - size, size};
    if (claimed < reader.Length() && HasSignature(reader, claimed, 0x01, 0x02))
        return DirectoryPlace{claimed, std::min(size, reader.Length() - claimed)};
    return std::nullopt;
}

} // namespace

std::optional<DirectoryPlace> FindDirectoryByEndRecord(ScanReader& reader)
{
    const std::optional<std::uint64_t> endRecord = FindEndRecord(reader);
    if (!endRecord)
        return std::nullopt;
    const unsigned char* p = reader.Range(*endRecord, kEndRecordSize);
    if (p == nullptr)
        return std::nullopt;
    const std::uint16_t count = U16(p + 10);
    const std::uint64_t size = U32(p + 12);
    const std::uint64_t offset = U32(p + 16);
    const bool zip64 = count == kCountMarker || size == kDirectoryMarker || offset == kDirectoryMarker;
    if (!zip64 || *endRecord < kLocatorSize || !HasSignature(reader, *endRecord - kLocatorSize, 0x06, 0x07))
        return PlaceDirectory(reader, *endRecord, size, offset);

    // The locator, right before the end record, says where the ZIP64 end record
    // is; one without extensible data ends where the locator begins.
    const std::uint64_t locator = *endRecord - kLocatorSize;
    const unsigned char* l = reader.Range(locator, kLocatorSize);
    if (l == nullptr)
        return std::nullopt;
    std::uint64_t zip64End = U64(l + 8);
    if (!HasSignature(reader, zip64End, 0x06, 0x06)) {
        if (locator < kZip64EndRecordSize || !HasSignature(reader, locator - kZip64EndRecordSize, 0x06, 0x06))
            return PlaceDirectory(reader, *endRecord, size, offset);
        zip64End = locator - kZip64EndRecordSize;
    }
    const unsigned char* z = reader.Range(zip64End, kZip64EndRecordSize);
    if (z == nullptr || zip64End >= locator)
        return std::nullopt;
    return PlaceDirectory(reader, zip64End, U64(z + 40), U64(z + 48));
}
