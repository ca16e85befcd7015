// The salvaged entries of the file being repaired: one record per kept local
// header, in the order the headers occur in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where a row was found.
enum class EntrySource : std::uint8_t
{
    LocalHeader,      // the signature scan
    CentralDirectory, // a central directory record whose entry the scan had missed
};

struct SalvagedEntry
{
    // The name's bytes as the header holds them, up to a NUL; never re-encoded.
    std::string name;
    std::uint64_t dataOffset = 0; // first byte after the header's name and extra field
    // 64-bit: a ZIP64 header's sizes.
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t method = 0;  // the header's compression method
    std::uint16_t dosDate = 0; // last modification, as the header holds it
    std::uint16_t dosTime = 0;
    // Whether the compressed size fits in the file as the scan found it; a row
    // whose data runs past the end writes nothing.
    bool dataInFile = false;
    // Its data failed its CRC-32 and the next local header was found inside
    // it: the data was shortened, and the entry is lost.
    bool dataShortened = false;
    // The entry's CRC-32, when the header (without flag bit 3), its data
    // descriptor or its central record gives one.
    bool crcKnown = false;
    std::uint32_t crc = 0;
    EntrySource source = EntrySource::LocalHeader;
};

// Where the data of an entry without sizes may lie: from offset up to end.
struct UnsizedStream
{
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
};

// The name as text: UTF-8 when its bytes are valid UTF-8, else ISO 8859-1 (each
// byte the character of the same code). separator replaces "/" and "\" when given.
std::u16string EntryNameText(std::string_view nameBytes, char16_t separator = u'\0');

// Owns its records, each holding its name once; clearing releases them. Two rows
// may carry the same name.
class EntryTable
{
public:
    void Clear()
    {
        m_rows.clear();
        m_rows.shrink_to_fit();
    }
    std::size_t Count() const { return m_rows.size(); }
    void Append(std::unique_ptr<SalvagedEntry> record) { m_rows.push_back(std::move(record)); }
    // The row's text: the name as EntryNameText gives it, with "\" between folder names.
    std::u16string Name(std::size_t i) const { return EntryNameText(m_rows.at(i)->name, u'\\'); }
    const SalvagedEntry& Record(std::size_t i) const { return *m_rows.at(i); }

private:
    std::vector<std::unique_ptr<SalvagedEntry>> m_rows;
};
