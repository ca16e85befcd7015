// Finds every ZIP local header of a damaged file and fills the entry table in file
// order; then central directory records add the entries the scan missed.
#pragma once

#include "engine/EntryTable.h"
#include "engine/SalvageReport.h"
#include "engine/StopRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// What the scan met beyond the rows it kept.
struct ScanSummary
{
    // Local headers read whole (fixed fields and name inside the file), kept as
    // rows or not. None means the file holds nothing of a container.
    std::size_t localHeaders = 0;
    // A read of the file failed or came up short, so the scan ended early: the
    // errno value, or kInputShrank; 0 when the whole file was read.
    int readError = 0;
    // A stop request ended the scan early.
    bool stopped = false;
    // A deflated content.xml whose header has zero sizes and no descriptor after
    // it has no row; its stream lies at most in this range.
    std::optional<UnsizedStream> unsizedContent;
    // Headers with zero sizes whose descriptor was not found (content.xml among
    // them): entries without a row, lost unless their stream is salvaged.
    std::vector<EntryReport> unsizedEntries;
    // Entries central records name whose data could not be used.
    std::vector<EntryReport> unusedRecords;
};

// Scans the open file fd of the given length: every kept local header becomes a
// row of table, in file order, then the central records the scan met add the
// entries it missed. What was found stays in the table also when a stop request
// ends the scan early.
[[nodiscard]] ScanSummary ScanForEntries(int fd, std::uint64_t length, EntryTable& table, const IStopRequest& stop);
