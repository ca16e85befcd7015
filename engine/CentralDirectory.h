// Central directory assistance: after the signature scan, the central directory
// records it met give back the entries the scan missed (a local
// header whose signature was damaged, a deflated entry whose sizes were never
// written), when their data checks out against the record.
#pragma once

#include "engine/EntryTable.h"
#include "engine/SalvageReport.h"
#include "engine/StopRequest.h"

#include <cstdint>
#include <functional>
#include <vector>

class ScanReader;

// Where the signature scan met central directory records: the offsets of the
// first and the last. (Records inside data the scan skipped before the first or
// after the last are hidden from it, as local headers there are.)
struct RecordSpan
{
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Goes through the central directory records of span, in file order. A record
// that lies whole inside the file, names an entry without a row, finds a local
// header at its offset (whatever that header's signature) with the same name
// bytes, and whose data matches its sizes and CRC-32, becomes a row after the
// rows already in the table. The time spent checking data is bounded by the file
// length whatever the records claim; a stop request ends the search. A record
// whose own local header agrees with it but whose data cannot be used is added
// to unused (once per name), so that the report lists that entry too.
void AddCentralDirectoryRows(EntryTable& table, ScanReader& reader, int fd, const IStopRequest& stop, RecordSpan span,
                             std::vector<EntryReport>& unused);

// Whether count bytes of fd at offset, stored (method 0) or deflated (method 8),
// give exactly uncompressedSize bytes whose CRC-32 is crc. keepGoing is asked
// between chunks; its no is a mismatch.
[[nodiscard]] bool EntryDataChecksOut(int fd, std::uint64_t offset, std::uint64_t compressedSize,
                                      std::uint64_t uncompressedSize, std::uint16_t method, std::uint32_t crc,
                                      const std::function<bool()>& keepGoing);
