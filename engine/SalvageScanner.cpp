// The salvage scan: every local header of a damaged file, in file order, into the entry table.
#include "engine/SalvageScanner.h"

#include "engine/CentralChecksums.h"
#include "engine/CentralDirectory.h"
#include "engine/DeflateStreamEnd.h"
#include "engine/EndRecord.h"
#include "engine/ScanReader.h"
#include "engine/ZipFields.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Local file header, after its four-byte signature.
constexpr std::size_t kSignatureSize = 4;
constexpr std::size_t kLocalHeaderSize = 30; // signature included
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// General purpose flag bit 3: sizes and CRC-32 follow the data in a descriptor.
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::size_t kDescriptorValuesSize = 12;   // CRC-32, compressed size, uncompressed size
constexpr std::size_t kDescriptor64ValuesSize = 20; // the same with 64-bit sizes

constexpr ScanReader::Signature kLocalHeader{0x03, 0x04};
constexpr ScanReader::Signature kDataDescriptor{0x07, 0x08};
constexpr ScanReader::Signature kCentralRecord{0x01, 0x02};

// The look-ahead and the main scan both resume three bytes before the position
// they reached, so that every offset is tested in turn.
constexpr std::uint64_t kResumeBack = 3;

// Streams inflated to find where entries without sizes end, beyond twice the
// file length read and sixteen times inflated, are not inflated: headers
// planted inside each other's streams cannot make the scan quadratic, nor
// streams that expand a thousandfold make it long.
constexpr std::uint64_t kExtraInflateInput = 64ULL << 20;
constexpr std::uint64_t kExtraInflateOutput = 1ULL << 30;
// Data checked to tell whether an entry's data was shortened, beyond twice the
// file length, is not checked: entries claiming each other's data cannot make
// the scan quadratic.
constexpr std::uint64_t kExtraCheckBudget = 64ULL << 20;

struct LocalHeader
{
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t dosTime;
    std::uint16_t dosDate;
    std::uint32_t crc;
    std::uint64_t compressedSize; // from the ZIP64 block when the header says 0xFFFFFFFF
    std::uint64_t uncompressedSize;
    std::uint16_t nameLength;
    std::uint16_t extraLength;
    bool zip64 = false; // the extra field has a ZIP64 block: a descriptor has 64-bit sizes
};

LocalHeader ReadFixedFields(const unsigned char* p)
{
    // p points at the signature; the version needed (4) is not kept.
    return LocalHeader{U16(p + 6),  U16(p + 8),  U16(p + 10), U16(p + 12), U32(p + 14),
                       U32(p + 18), U32(p + 22), U16(p + 26), U16(p + 28)};
}

// The 64-bit sizes of a ZIP64 header, when its extra field lies inside the file.
void ReadZip64Sizes(ScanReader& reader, std::uint64_t extraOffset, LocalHeader& header)
{
    const unsigned char* extra = reader.Range(extraOffset, header.extraLength);
    if (extra == nullptr)
        return;
    std::uint64_t* const fields[] = {&header.uncompressedSize, &header.compressedSize};
    header.zip64 = ReadZip64Values(extra, header.extraLength, fields, 2, true);
}

class Scanner
{
public:
    Scanner(EntryTable& table, const IStopRequest& stop, ScanReader& reader, int fd, const CentralChecksums& checksums)
        : m_table(table)
        , m_stop(stop)
        , m_reader(reader)
        , m_fd(fd)
        , m_checksums(checksums)
        , m_inputBudget(2 * reader.Length() + kExtraInflateInput)
        , m_outputBudget(16 * reader.Length() + kExtraInflateOutput)
        , m_checkBudget(2 * reader.Length() + kExtraCheckBudget)
    {
    }

    void Run()
    {
        std::uint64_t next = 0;
        for (;;) {
            bool stopped = false;
            // Central directory records met on the way are looked at after the scan.
            const auto found = m_reader.FindSignature(next, kLocalHeader, kCentralRecord, KeepGoing(), stopped);
            if (!found || m_stop.StopRequested())
                return;
            if (found->alternate) {
                if (!m_records)
                    m_records = RecordSpan{found->offset, found->offset};
                m_records->last = found->offset;
                next = found->offset + 1;
                continue;
            }
            std::uint64_t resume = 0;
            if (!HandleLocalHeader(found->offset, resume) || resume >= m_reader.Length())
                return;
            next = resume - kResumeBack;
        }
    }

    std::size_t LocalHeaders() const { return m_localHeaders; }
    const std::optional<UnsizedStream>& UnsizedContent() const { return m_unsizedContent; }
    std::vector<EntryReport>& UnsizedEntries() { return m_unsizedEntries; }
    // From the first to the last central directory record the scan met.
    const std::optional<RecordSpan>& Records() const { return m_records; }

private:
    std::function<bool()> KeepGoing() const
    {
        return [this] { return !m_stop.StopRequested(); };
    }

    // A local header read whole, with its sizes as the header, its ZIP64 block
    // or its data descriptor give them.
    struct ParsedHeader
    {
        LocalHeader header;
        std::string name;
        std::uint64_t dataOffset = 0;
        bool crcKnown = false;
        bool dataInFile = false;
        // Where the look-ahead stopped, for headers with zero sizes.
        std::uint64_t streamEnd = 0;
    };

    // The header at offset; empty when the header or its name is cut off by the
    // end of the file.
    std::optional<ParsedHeader> ParseHeader(std::uint64_t offset)
    {
        const unsigned char* fixed = m_reader.Range(offset, kLocalHeaderSize);
        if (fixed == nullptr)
            return std::nullopt;
        ParsedHeader parsed;
        LocalHeader& header = parsed.header;
        header = ReadFixedFields(fixed);
        const std::uint64_t nameOffset = offset + kLocalHeaderSize;
        const unsigned char* nameBytes = m_reader.Range(nameOffset, header.nameLength);
        if (nameBytes == nullptr)
            return std::nullopt;
        parsed.name = NameBytes(nameBytes, header.nameLength);
        const std::uint64_t afterName = nameOffset + header.nameLength;
        ReadZip64Sizes(m_reader, afterName, header);

        const bool zeroSizes = header.compressedSize == 0 && header.uncompressedSize == 0;
        const bool describedLater = (header.flags & kFlagDescriptor) != 0;
        parsed.crcKnown = !describedLater;
        if (zeroSizes && (header.method == kMethodDeflated || (header.method == kMethodStored && describedLater)))
            parsed.crcKnown = LookAheadForDescriptor(afterName, header, parsed.streamEnd);

        parsed.dataOffset = afterName + header.extraLength;
        if (zeroSizes && !parsed.crcKnown && describedLater && header.method == kMethodDeflated)
            parsed.crcKnown = DescriptorAfterStream(parsed.dataOffset, header);
        // Sizes in the header but the CRC-32 in a descriptor: the central record's.
        if (!parsed.crcKnown && !zeroSizes) {
            if (const auto crc = m_checksums.CrcOf(parsed.name, header.compressedSize, header.uncompressedSize)) {
                header.crc = *crc;
                parsed.crcKnown = true;
            }
        }
        const std::uint64_t length = m_reader.Length();
        parsed.dataInFile = parsed.dataOffset <= length && length - parsed.dataOffset >= header.compressedSize;
        return parsed;
    }

    // Records the header at offset; false when the header is cut off by the end
    // of the file. resume is where the scan goes on: after the data,
    // or right after the name and extra field when the data would run past the end
    // of the file, so that a damaged size costs only its own entry; or at the next
    // local header inside data that was shortened.
    bool HandleLocalHeader(std::uint64_t offset, std::uint64_t& resume)
    {
        std::optional<ParsedHeader> parsed = ParseHeader(offset);
        if (!parsed) {
            // A name length that runs past the end was damaged (the fixed fields
            // are in the file): it costs only this header.
            resume = offset + kSignatureSize;
            return m_reader.Length() - offset >= kLocalHeaderSize && m_reader.Failure() == 0;
        }
        ++m_localHeaders;
        const LocalHeader& header = parsed->header;
        std::string& name = parsed->name;
        const std::uint64_t dataOffset = parsed->dataOffset;
        const std::uint64_t length = m_reader.Length();
        const bool zeroSizes = header.compressedSize == 0 && header.uncompressedSize == 0;
        const bool describedLater = (header.flags & kFlagDescriptor) != 0;
        // A stored entry with zero sizes and no descriptor to come is an empty file.
        const bool emptyFile = zeroSizes && header.method == kMethodStored && !describedLater && !name.empty() &&
                               name.back() != '/' && name.back() != '\\';
        // A deflated content.xml whose sizes were never written: its stream runs
        // at most to the next local header or the end of the file.
        if (zeroSizes && header.method == kMethodDeflated && name == "content.xml" && dataOffset < parsed->streamEnd)
            m_unsizedContent = UnsizedStream{dataOffset, parsed->streamEnd};
        resume = parsed->dataInFile ? dataOffset + header.compressedSize : dataOffset;
        const bool kept = (header.compressedSize != 0 || header.uncompressedSize != 0 || emptyFile) && !name.empty();
        const std::optional<std::uint64_t> next = NextHeaderInsideAlteredData(*parsed, kept);
        if (next)
            resume = *next;
        if (kept) {
            auto record = std::make_unique<SalvagedEntry>();
            record->dataOffset = dataOffset;
            record->compressedSize = header.compressedSize;
            record->uncompressedSize = header.uncompressedSize;
            record->method = header.method;
            record->dosDate = header.dosDate;
            record->dosTime = header.dosTime;
            record->dataInFile = parsed->dataInFile;
            record->crcKnown = parsed->crcKnown;
            record->crc = header.crc;
            // Data shortened by damage: the entry is lost, the next one is inside it.
            record->dataShortened = next.has_value();
            record->name = std::move(name);
            m_table.Append(std::move(record));
        } else if (!name.empty() && name.back() != '/' && name.back() != '\\') {
            // Sizes never written and no descriptor found: an entry all the same,
            // whose data cannot be told apart from what follows it.
            m_unsizedEntries.push_back(
                EntryReport{std::move(name), header.method, 0, 0, EntrySource::LocalHeader,
                            parsed->streamEnd >= length ? EntryOutcome::DataPastEnd : EntryOutcome::Damaged,
                            ChecksumState::Unknown});
        }
        return true;
    }

    // Whether the entry's data, as the header places it, is what its CRC-32 (or,
    // for a deflated entry without one, its sizes) says; empty when that cannot
    // be told (no CRC-32 for stored data, another method, the checking budget
    // spent).
    std::optional<bool> DataChecksOut(const ParsedHeader& parsed)
    {
        const LocalHeader& header = parsed.header;
        if (!parsed.dataInFile || (header.method == kMethodStored && !parsed.crcKnown) ||
            (header.method != kMethodStored && header.method != kMethodDeflated))
            return std::nullopt;
        if (header.compressedSize > m_checkBudget)
            return std::nullopt;
        m_checkBudget -= header.compressedSize;
        if (header.method == kMethodDeflated && !parsed.crcKnown) {
            const DeflateStreamEnd stream = FindDeflateStreamEnd(m_fd, parsed.dataOffset, header.compressedSize,
                                                                 header.uncompressedSize, KeepGoing());
            return stream.ended && stream.compressedSize == header.compressedSize &&
                   stream.uncompressedSize == header.uncompressedSize;
        }
        return EntryDataChecksOut(m_fd, parsed.dataOffset, header.compressedSize, header.uncompressedSize,
                                  header.method, header.crc, KeepGoing());
    }

    // An entry whose data was shortened claims the next entries' bytes as its
    // own: when a local header signature lies inside its claimed data and the
    // data fails its CRC-32 (or, deflated without one, its sizes), the first
    // local header there whose own data checks out is where the next entry
    // begins: its offset. The same holds for a header that leaves no row or
    // whose method is neither stored nor deflated (most likely bytes of some
    // data that look like a header), whose data cannot be checked. Empty when no
    // signature lies inside, the data checks out (an archive stored inside an
    // entry), a kept stored entry has no CRC-32 to check, or no header inside
    // checks out (data lengthened, or altered in place: the scan goes on after
    // the claimed size, as for any entry).
    std::optional<std::uint64_t> NextHeaderInsideAlteredData(const ParsedHeader& parsed, bool kept)
    {
        const std::uint64_t size = parsed.header.compressedSize;
        if (!parsed.dataInFile || size == 0)
            return std::nullopt;
        const std::uint64_t end = parsed.dataOffset + size;
        std::uint64_t next = parsed.dataOffset;
        bool checked = false;
        while (!m_stop.StopRequested()) {
            bool stopped = false;
            const auto found = m_reader.FindSignature(next, kLocalHeader, std::nullopt, KeepGoing(), stopped, end);
            if (!found)
                return std::nullopt;
            if (!checked) {
                const std::uint16_t method = parsed.header.method;
                if (method == kMethodDeflated || (method == kMethodStored && parsed.crcKnown)) {
                    const std::optional<bool> whole = DataChecksOut(parsed);
                    if (!whole || *whole)
                        return std::nullopt;
                } else if (kept && method == kMethodStored) {
                    return std::nullopt;
                }
                checked = true;
            }
            const std::optional<ParsedHeader> candidate = ParseHeader(found->offset);
            if (candidate && !candidate->name.empty()) {
                const bool empty = candidate->header.compressedSize == 0 && candidate->header.uncompressedSize == 0;
                // An empty stored entry (a folder, an empty file) has nothing to check
                // but its zero CRC-32.
                if (empty
                        ? candidate->header.method == kMethodStored && candidate->crcKnown && candidate->header.crc == 0
                        : DataChecksOut(*candidate).value_or(false))
                    return found->offset;
            }
            next = found->offset + 1;
        }
        return std::nullopt;
    }

    // An entry written with a data descriptor has zero sizes in its header; the
    // sizes and CRC-32 follow its data in a signed descriptor, unless the next
    // local header comes first. True when a descriptor was used; streamEnd is
    // where the look-ahead stopped (the next header, or the end of the file).
    bool LookAheadForDescriptor(std::uint64_t afterName, LocalHeader& header, std::uint64_t& streamEnd)
    {
        bool stopped = false;
        const auto found =
            m_reader.FindSignature(afterName - kResumeBack, kLocalHeader, kDataDescriptor, KeepGoing(), stopped);
        streamEnd = found ? found->offset : (stopped ? 0 : m_reader.Length());
        if (!found || !found->alternate)
            return false;
        // After a ZIP64 header the descriptor's two sizes are 8 bytes each.
        const std::size_t valuesSize = header.zip64 ? kDescriptor64ValuesSize : kDescriptorValuesSize;
        const unsigned char* values = m_reader.Range(found->offset + kSignatureSize, valuesSize);
        if (values == nullptr)
            return false;
        header.crc = U32(values);
        header.compressedSize = header.zip64 ? U64(values + 4) : U32(values + 4);
        header.uncompressedSize = header.zip64 ? U64(values + 12) : U32(values + 8);
        return true;
    }

    // A descriptor without signature: the data of a deflated entry ends where its
    // stream does, and the descriptor there (signed or not, with 32- or 64-bit
    // sizes) must give the stream's own CRC-32 and sizes. True when it does; the
    // header then takes them.
    bool DescriptorAfterStream(std::uint64_t dataOffset, LocalHeader& header)
    {
        const std::uint64_t length = m_reader.Length();
        if (dataOffset >= length || m_inputBudget == 0 || m_outputBudget == 0)
            return false;
        const DeflateStreamEnd stream = FindDeflateStreamEnd(
            m_fd, dataOffset, std::min(length - dataOffset, m_inputBudget), m_outputBudget, KeepGoing());
        m_inputBudget -= std::min(stream.inputRead, m_inputBudget);
        m_outputBudget -= std::min(stream.uncompressedSize, m_outputBudget);
        if (!stream.ended)
            return false;
        const std::uint64_t at = dataOffset + stream.compressedSize;
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(length - at, 4 + 20));
        const unsigned char* p = m_reader.Range(at, available);
        if (p == nullptr)
            return false;
        std::size_t left = available;
        if (left >= kSignatureSize && p[0] == 'P' && p[1] == 'K' && p[2] == kDataDescriptor.third &&
            p[3] == kDataDescriptor.fourth) {
            p += kSignatureSize;
            left -= kSignatureSize;
        }
        const bool matches32 = left >= kDescriptorValuesSize && U32(p) == stream.crc &&
                               U32(p + 4) == stream.compressedSize && U32(p + 8) == stream.uncompressedSize;
        const bool matches64 = left >= kDescriptor64ValuesSize && U32(p) == stream.crc &&
                               U64(p + 4) == stream.compressedSize && U64(p + 12) == stream.uncompressedSize;
        if (!matches32 && !matches64)
            return false;
        header.crc = stream.crc;
        header.compressedSize = stream.compressedSize;
        header.uncompressedSize = stream.uncompressedSize;
        return true;
    }

    EntryTable& m_table;
    const IStopRequest& m_stop;
    ScanReader& m_reader;
    int m_fd;
    const CentralChecksums& m_checksums;
    std::uint64_t m_inputBudget;
    std::uint64_t m_outputBudget;
    std::uint64_t m_checkBudget;
    std::size_t m_localHeaders = 0;
    std::optional<UnsizedStream> m_unsizedContent;
    std::vector<EntryReport> m_unsizedEntries;
    std::optional<RecordSpan> m_records;
};

} // namespace

ScanSummary ScanForEntries(int fd, std::uint64_t length, EntryTable& table, const IStopRequest& stop)
{
    ScanSummary summary;
    ScanReader reader(fd, length);
    const std::optional<DirectoryPlace> directory = FindDirectoryByEndRecord(reader);
    CentralChecksums checksums;
    if (directory)
        checksums.Read(reader, *directory, stop);
    Scanner scanner(table, stop, reader, fd, checksums);
    scanner.Run();
    // The records the scan met, and the directory the end record names: data the
    // scan skipped may hide it.
    std::optional<RecordSpan> records = scanner.Records();
    if (directory && !stop.StopRequested()) {
        const RecordSpan named{directory->offset, directory->offset + directory->size - 1};
        records =
            records ? RecordSpan{std::min(records->first, named.first), std::max(records->last, named.last)} : named;
    }
    if (records)
        AddCentralDirectoryRows(table, reader, fd, stop, *records, summary.unusedRecords);
    const int failure = reader.Failure();
    summary.readError = failure == ScanReader::kFileShrank ? kInputShrank : failure;
    summary.localHeaders = scanner.LocalHeaders();
    summary.unsizedContent = scanner.UnsizedContent();
    summary.unsizedEntries = std::move(scanner.UnsizedEntries());
    summary.stopped = stop.StopRequested();
    return summary;
}
