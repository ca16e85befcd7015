// Central directory assistance: rows for the entries whose local headers the scan missed.
#include "engine/CentralDirectory.h"

#include "archive/Crc32.h"
#include "engine/DeflateStreamEnd.h"
#include "engine/ScanReader.h"
#include "engine/ZipFields.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr ScanReader::Signature kCentralRecord{0x01, 0x02};
constexpr std::size_t kCentralRecordSize = 46; // signature included
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::size_t kChunk = 64 * 1024;
// DEFLATE cannot expand data by more than about 1032 to 1.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Data checked for records beyond this, in bytes, above twice the file length, is
// not looked at: records pointing at each other's data cannot make the check
// quadratic.
constexpr std::uint64_t kExtraCheckBudget = 64ULL << 20;

bool CheckStored(int fd, std::uint64_t offset, std::uint64_t size, std::uint32_t crc,
                 const std::function<bool()>& keepGoing, unsigned char* buffer)
{
    std::uint32_t sum = 0;
    std::uint64_t left = size;
    while (left > 0) {
        if (!keepGoing())
            return false;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        if (platform::ReadAt(fd, buffer, want, offset) != static_cast<std::int64_t>(want))
            return false;
        sum = Crc32(sum, buffer, want);
        offset += want;
        left -= want;
    }
    return sum == crc;
}

// The stream must end within compressedSize bytes and inflate to exactly
// uncompressedSize bytes whose CRC-32 is crc.
bool CheckDeflated(int fd, std::uint64_t offset, std::uint64_t compressedSize, std::uint64_t uncompressedSize,
                   std::uint32_t crc, const std::function<bool()>& keepGoing)
{
    const DeflateStreamEnd end = FindDeflateStreamEnd(fd, offset, compressedSize, uncompressedSize, keepGoing);
    return end.ended && end.uncompressedSize == uncompressedSize && end.crc == crc;
}

class Assistant
{
public:
    Assistant(EntryTable& table, ScanReader& reader, int fd, const IStopRequest& stop, std::vector<EntryReport>& unused)
        : m_table(table)
        , m_reader(reader)
        , m_fd(fd)
        , m_stop(stop)
        , m_unused(unused)
        , m_budget(2 * reader.Length() + kExtraCheckBudget)
    {
        const std::size_t rows = table.Count();
        m_rows.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i)
            m_rows.emplace(Hash(table.Record(i).name), i);
    }

    void Run(RecordSpan span)
    {
        const auto keepGoing = [this] { return !m_stop.StopRequested(); };
        std::uint64_t next = span.first;
        for (;;) {
            bool stopped = false;
            const auto found = m_reader.FindSignature(next, kCentralRecord, std::nullopt, keepGoing, stopped);
            if (!found || found->offset > span.last || m_stop.StopRequested())
                return;
            HandleRecord(found->offset);
            next = found->offset + 1;
        }
    }

private:
    void HandleRecord(std::uint64_t offset)
    {
        const unsigned char* fixed = m_reader.Range(offset, kCentralRecordSize);
        if (fixed == nullptr)
            return;
        const std::uint16_t method = U16(fixed + 10);
        const std::uint16_t dosTime = U16(fixed + 12);
        const std::uint16_t dosDate = U16(fixed + 14);
        const std::uint32_t crc = U32(fixed + 16);
        std::uint64_t compressedSize = U32(fixed + 20);
        std::uint64_t uncompressedSize = U32(fixed + 24);
        const std::uint16_t nameLength = U16(fixed + 28);
        const std::uint16_t extraLength = U16(fixed + 30);
        const std::uint16_t commentLength = U16(fixed + 32);
        std::uint64_t localOffset = U32(fixed + 42);
        const std::uint64_t length = m_reader.Length();
        // The record must lie whole inside the file.
        const std::uint64_t recordEnd = offset + kCentralRecordSize + nameLength + extraLength + commentLength;
        if (recordEnd > length || nameLength == 0)
            return;
        const unsigned char* nameField = m_reader.Range(offset + kCentralRecordSize, nameLength);
        if (nameField == nullptr)
            return;
        const std::string recordName(reinterpret_cast<const char*>(nameField), nameLength);
        std::string name = NameBytes(nameField, nameLength);
        if (name.empty() || name.back() == '/' || name.back() == '\\' || HasRow(name))
            return;
        // Sizes and offset marked 0xFFFFFFFF are in the extra field's ZIP64 block.
        if (const unsigned char* extra = m_reader.Range(offset + kCentralRecordSize + nameLength, extraLength)) {
            std::uint64_t* const fields[] = {&uncompressedSize, &compressedSize, &localOffset};
            (void)ReadZip64Values(extra, extraLength, fields, 3, false);
        }
        if (method != kMethodStored && method != kMethodDeflated)
            return;
        if (method == kMethodStored && compressedSize != uncompressedSize)
            return;
        // Written so that a 64-bit size cannot overflow the product.
        if (method == kMethodDeflated && uncompressedSize / kMaxInflateRatio > compressedSize)
            return;
        EntryReport unused{name,
                           method,
                           compressedSize,
                           uncompressedSize,
                           EntrySource::CentralDirectory,
                           EntryOutcome::NotVerified,
                           ChecksumState::Unknown};
        // A record whose local header is not where it says names an entry all the
        // same; one whose name holds a control character is more likely bytes of
        // some entry's data that look like a record, and is passed over.
        const bool plausible =
            std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        const auto notFound = [&] {
            if (plausible && !m_stop.StopRequested())
                Unused(unused);
        };
        // The local header at the record's offset: its signature may be damaged,
        // its name must be the record's, its name and extra field inside the file.
        // Read apart from the search's buffer, so records pointing back into the
        // file never make the search read its buffer again.
        unsigned char local[kLocalHeaderSize];
        if (localOffset > length || length - localOffset < kLocalHeaderSize ||
            platform::ReadAt(m_fd, local, kLocalHeaderSize, localOffset) != static_cast<std::int64_t>(kLocalHeaderSize))
            return notFound();
        const std::uint16_t localNameLength = U16(local + 26);
        const std::uint16_t localExtraLength = U16(local + 28);
        if (localNameLength != nameLength)
            return notFound();
        const std::uint64_t dataOffset = localOffset + kLocalHeaderSize + localNameLength + localExtraLength;
        if (dataOffset > length)
            return notFound();
        m_localName.resize(localNameLength);
        if (platform::ReadAt(m_fd, m_localName.data(), localNameLength, localOffset + kLocalHeaderSize) !=
                static_cast<std::int64_t>(localNameLength) ||
            m_localName != recordName)
            return notFound();
        // Each local header is checked once, whichever records point at it.
        if (!m_tried.insert(localOffset).second)
            return;

        if (length - dataOffset < compressedSize) {
            unused.outcome = EntryOutcome::DataPastEnd;
            Unused(std::move(unused));
            return;
        }
        if (compressedSize > m_budget)
            return;
        m_budget -= compressedSize;
        const auto keepGoing = [this] { return !m_stop.StopRequested(); };
        if (!EntryDataChecksOut(m_fd, dataOffset, compressedSize, uncompressedSize, method, crc, keepGoing)) {
            if (!m_stop.StopRequested())
                Unused(std::move(unused));
            return;
        }

        auto row = std::make_unique<SalvagedEntry>();
        row->name = name;
        row->dataOffset = dataOffset;
        row->compressedSize = compressedSize;
        row->uncompressedSize = uncompressedSize;
        row->method = method;
        row->dosDate = dosDate;
        row->dosTime = dosTime;
        row->dataInFile = true;
        row->crcKnown = true;
        row->crc = crc;
        row->source = EntrySource::CentralDirectory;
        m_table.Append(std::move(row));
        m_rows.emplace(Hash(name), m_table.Count() - 1);
    }

    // Each name is reported once, however many records carry it.
    void Unused(EntryReport entry)
    {
        if (m_unusedNames.insert(entry.name).second)
            m_unused.push_back(std::move(entry));
    }

    static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

    // Whether a row carries the name; the table holds the names, this only their hashes.
    bool HasRow(const std::string& name)
    {
        const auto [first, last] = m_rows.equal_range(Hash(name));
        for (auto it = first; it != last; ++it) {
            if (m_table.Record(it->second).name == name)
                return true;
        }
        return false;
    }

    EntryTable& m_table;
    ScanReader& m_reader;
    int m_fd;
    const IStopRequest& m_stop;
    std::vector<EntryReport>& m_unused;
    std::unordered_set<std::string> m_unusedNames;
    std::uint64_t m_budget;
    std::unordered_multimap<std::size_t, std::size_t> m_rows; // name hash, row
    std::unordered_set<std::uint64_t> m_tried;
    std::string m_localName;
};

} // namespace

bool EntryDataChecksOut(int fd, std::uint64_t offset, std::uint64_t compressedSize, std::uint64_t uncompressedSize,
                        std::uint16_t method, std::uint32_t crc, const std::function<bool()>& keepGoing)
{
    if (method == kMethodDeflated)
        return CheckDeflated(fd, offset, compressedSize, uncompressedSize, crc, keepGoing);
    if (method != kMethodStored || compressedSize != uncompressedSize)
        return false;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
    return buffer && CheckStored(fd, offset, compressedSize, crc, keepGoing, buffer.get());
}

void AddCentralDirectoryRows(EntryTable& table, ScanReader& reader, int fd, const IStopRequest& stop, RecordSpan span,
                             std::vector<EntryReport>& unused)
{
    Assistant(table, reader, fd, stop, unused).Run(span);
}
