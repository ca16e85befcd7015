// Assembling ZIP bytes by hand for the tests' fixtures.
#include "tests/support/ZipBytes.h"

#include <stdexcept>
#include <zlib.h>

// Writes little-endian, low byte first, as ZIP stores its integers: 0x1234 appends 0x34 and then
// 0x12.
void PutU16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// Two 16-bit halves with the low half first, so all four bytes come out least significant first.
void PutU32(std::string& out, std::uint32_t value)
{
    PutU16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    PutU16(out, static_cast<std::uint16_t>(value >> 16));
}

void PutU64(std::string& out, std::uint64_t value)
{
    PutU32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    PutU32(out, static_cast<std::uint32_t>(value >> 32));
}

// Reads a little-endian value back. at() throws std::out_of_range when offset + 1 lies past the
// end of the view.
std::uint16_t GetU16(std::string_view bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                      (static_cast<unsigned char>(bytes.at(offset + 1)) << 8));
}

// Joins two 16-bit reads, with the one at offset as the low half: bytes 78 56 34 12 give
// 0x12345678.
std::uint32_t GetU32(std::string_view bytes, std::size_t offset)
{
    return GetU16(bytes, offset) | (static_cast<std::uint32_t>(GetU16(bytes, offset + 2)) << 16);
}

std::string RawDeflate(std::string_view data, int level)
{
    z_stream zs{};
    // A window of -15 asks zlib for raw DEFLATE, with no zlib header and no Adler-32 trailer,
    // which is the form ZIP entries hold; 8 is zlib's default memory level.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The buffer is deflateBound plus some slack, so one Z_FINISH call can write the whole stream;
    // if it can't, deflate returns something other than Z_STREAM_END and the throw below fires.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // deflateEnd runs before rc is checked, so the stream's state is released on the failing path
    // too.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    // Cuts the buffer down to the bytes zlib actually wrote.
    out.resize(zs.total_out);
    return out;
}

std::string IncompressibleBytes(std::size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    // A xorshift state of zero stays zero for ever, so a seed of 0 is treated as 1.
    std::uint32_t x = seed ? seed : 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte is the top 8 bits of the state. Turning every 'P' into 'Q' leaves no 'P' at
        // all, so no "PK" signature can turn up inside the data.
        char c = static_cast<char>(x >> 24);
        if (c == 'P')
            c = 'Q';
        out[i] = c;
    }
    return out;
}

ZipBytes& ZipBytes::Local(const LocalHeaderFields& f, std::string_view data)
{
    // Taken before anything is appended, so it is where this header starts; the central record
    // stores it unless centralOffset overrides it.
    const auto offset = static_cast<std::uint32_t>(m_bytes.size());
    std::string& o = m_bytes;
    // The local file header signature, then the fields in the ZIP format's order.
    o += "PK\x03\x04";
    PutU16(o, f.versionNeeded);
    PutU16(o, f.flags);
    PutU16(o, f.method);
    PutU16(o, f.dosTime);
    PutU16(o, f.dosDate);
    PutU32(o, f.crc);
    PutU32(o, f.compressedSize);
    PutU32(o, f.uncompressedSize);
    PutU16(o, static_cast<std::uint16_t>(f.name.size()));
    PutU16(o, static_cast<std::uint16_t>(f.extra.size()));
    o += f.name;
    // The local header takes extra, while the central record below takes centralExtra, so a test
    // can make the two differ.
    o += f.extra;
    o += data;

    std::string& c = m_central;
    // The central record is kept in m_central until CentralDirectory or Zip64CentralDirectory
    // appends it after every entry.
    c += "PK\x01\x02";
    PutU16(c, 20);
    PutU16(c, f.versionNeeded);
    PutU16(c, f.flags);
    PutU16(c, f.method);
    PutU16(c, f.dosTime);
    PutU16(c, f.dosDate);
    PutU32(c, f.crc);
    PutU32(c, f.compressedSize);
    PutU32(c, f.uncompressedSize);
    PutU16(c, static_cast<std::uint16_t>(f.name.size()));
    PutU16(c, static_cast<std::uint16_t>(f.centralExtra.size()));
    // Comment length, disk number start, internal attributes and external attributes are all zero.
    PutU16(c, 0);
    PutU16(c, 0);
    PutU16(c, 0);
    PutU32(c, 0);
    PutU32(c, f.centralOffset.value_or(offset));
    c += f.name;
    c += f.centralExtra;
    // Feeds the entry totals of the end record.
    ++m_centralCount;
    return *this;
}

ZipBytes& ZipBytes::Stored(std::string_view name, std::string_view data)
{
    LocalHeaderFields f;
    f.method = 0;
    f.name = name;
    f.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Method 0 keeps the data as it is, so both sizes are equal.
    f.compressedSize = f.uncompressedSize = static_cast<std::uint32_t>(data.size());
    return Local(f, data);
}

ZipBytes& ZipBytes::Deflated(std::string_view name, std::string_view data)
{
    const std::string packed = RawDeflate(data);
    LocalHeaderFields f;
    f.name = name;
    f.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    f.compressedSize = static_cast<std::uint32_t>(packed.size());
    f.uncompressedSize = static_cast<std::uint32_t>(data.size());
    return Local(f, packed);
}

ZipBytes& ZipBytes::DeflatedWithDescriptor(std::string_view name, std::string_view data)
{
    const std::string packed = RawDeflate(data);
    LocalHeaderFields f;
    f.name = name;
    // General purpose bit 3. CRC and sizes stay zero in the local header, and the central record
    // copies those zeros. The real values follow the data in the descriptor.
    f.flags = 0x0008;
    Local(f, packed);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    return Descriptor(crc, static_cast<std::uint32_t>(packed.size()), static_cast<std::uint32_t>(data.size()));
}

ZipBytes& ZipBytes::Zip64(std::string_view name, std::string_view data, std::uint16_t method)
{
    // Only method 8 deflates; any other method stores the data unchanged.
    const std::string packed = method == 8 ? RawDeflate(data) : std::string(data);
    // This entry's start, read before Local appends to m_bytes. It goes into the central ZIP64
    // block, while the 32-bit field holds the marker.
    const std::uint64_t offset = m_bytes.size();
    LocalHeaderFields f;
    f.versionNeeded = 45;
    f.method = method;
    f.name = name;
    f.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    f.compressedSize = f.uncompressedSize = 0xFFFFFFFF;
    // The local block holds both sizes, the central one every marked value; each in that order.
    PutU16(f.extra, 0x0001);
    // Header ID 0x0001 starts a ZIP64 block. 16 bytes of data follow: uncompressed size, then
    // compressed size, 8 bytes each.
    PutU16(f.extra, 16);
    PutU64(f.extra, data.size());
    PutU64(f.extra, packed.size());
    PutU16(f.centralExtra, 0x0001);
    // 24 bytes: the two sizes, then the 8-byte local header offset.
    PutU16(f.centralExtra, 24);
    PutU64(f.centralExtra, data.size());
    PutU64(f.centralExtra, packed.size());
    PutU64(f.centralExtra, offset);
    f.centralOffset = 0xFFFFFFFF;
    return Local(f, packed);
}

ZipBytes& ZipBytes::Descriptor(std::uint32_t crc, std::uint32_t compressedSize, std::uint32_t uncompressedSize)
{
    // The signature, then CRC and both sizes at 4 bytes each, 16 bytes in all.
    m_bytes += "PK\x07\x08";
    PutU32(m_bytes, crc);
    PutU32(m_bytes, compressedSize);
    PutU32(m_bytes, uncompressedSize);
    return *this;
}

ZipBytes& ZipBytes::CentralDirectory()
{
    // The directory starts where the entries end, and the end record stores that offset.
    const auto start = static_cast<std::uint32_t>(m_bytes.size());
    m_bytes += m_central;
    m_bytes += "PK\x05\x06";
    // Both disk numbers are 0. Entries on this disk and entries in total are both m_centralCount,
    // and the comment length at the end is 0.
    PutU16(m_bytes, 0);
    PutU16(m_bytes, 0);
    PutU16(m_bytes, m_centralCount);
    PutU16(m_bytes, m_centralCount);
    PutU32(m_bytes, static_cast<std::uint32_t>(m_central.size()));
    PutU32(m_bytes, start);
    PutU16(m_bytes, 0);
    return *this;
}

ZipBytes& ZipBytes::Zip64CentralDirectory()
{
    const std::uint64_t start = m_bytes.size();
    m_bytes += m_central;
    // The ZIP64 end record's own offset, which the locator after it points to.
    const std::uint64_t zip64End = m_bytes.size();
    m_bytes += "PK\x06\x06";
    PutU64(m_bytes, 44); // the record's size after this field
    // Version made by and version needed are both 45. With two 4-byte disk numbers and four 8-byte
    // fields, that makes 2+2+4+4+32 = 44.
    PutU16(m_bytes, 45);
    PutU16(m_bytes, 45);
    PutU32(m_bytes, 0);
    PutU32(m_bytes, 0);
    PutU64(m_bytes, m_centralCount);
    PutU64(m_bytes, m_centralCount);
    PutU64(m_bytes, m_central.size());
    PutU64(m_bytes, start);
    // The locator: the disk holding the ZIP64 end record (0), that record's offset, then a total
    // of one disk.
    m_bytes += "PK\x06\x07";
    PutU32(m_bytes, 0);
    PutU64(m_bytes, zip64End);
    PutU32(m_bytes, 1);
    m_bytes += "PK\x05\x06";
    PutU16(m_bytes, 0);
    PutU16(m_bytes, 0);
    PutU16(m_bytes, 0xFFFF);
    PutU16(m_bytes, 0xFFFF);
    PutU32(m_bytes, 0xFFFFFFFF);
    PutU32(m_bytes, 0xFFFFFFFF);
    PutU16(m_bytes, 0);
    return *this;
}

ZipBytes& ZipBytes::Raw(std::string_view bytes)
{
    // Appends the bytes as given, with no central record, so a test can add junk or broken
    // structures.
    m_bytes += bytes;
    return *this;
}
