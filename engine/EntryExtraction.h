// Writes the salvaged entries of one file below its work folder: stored entries
// copied, all others inflated; and keeps what a damaged content.xml holds before
// the damage.
#pragma once

#include "engine/EntryTable.h"
#include "engine/SalvageReport.h"
#include "engine/StopRequest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where the data of a content.xml that did not come out whole lies: at most
// limit bytes of input from offset, stored or deflated.
struct DamagedStream
{
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::uint16_t method = 0;
};

struct ExtractionResult
{
    std::vector<EntryReport> entries;            // one per row, in table order
    bool stopped = false;                        // a stop request came before every row was out
    std::optional<LocalFailure> failure;         // a failure of this machine ended it: the later rows not reached
    std::optional<DamagedStream> damagedContent; // content.xml's data, cut by the end of the file or broken
};

// Extracts every row of table, in table order, reading each entry through
// inputFd (the file the scan read), below the work folder open at rootFd
// (workFolder names it, for messages). Files and folders are made through
// folder descriptors and never through a link. Damaged data costs only its own
// row. A failure of this machine (an input/output error, the free-space
// reserve, memory) ends the extraction and the later rows are not reached; a
// stop request abandons the entry in progress and the rows after it. The
// progress is told row i as done after row i.
[[nodiscard]] ExtractionResult ExtractEntries(const EntryTable& table, int rootFd, const std::string& workFolder,
                                              int inputFd, const IStopRequest& stop, ISalvageProgress& progress,
                                              const FreeSpaceCheck& space = {});
// Every row of table as not reached, for a work folder that could not be used.
[[nodiscard]] std::vector<EntryReport> NotReachedEntries(const EntryTable& table);

struct KeptContent
{
    std::size_t units = 0;               // the units of the body kept (0: none, content.xml stays as it is)
    std::optional<LocalFailure> failure; // a failure of this machine while they were written
};

// When the extracted content.xml is not well-formed, or its data did not come
// out whole (damaged), or it had no row (unsized: where the stream of a
// content.xml without sizes lies), the parts of its body before the damage
// (slides, paragraphs, rows) take its place when at least one is complete.
[[nodiscard]] KeptContent KeepContentBeforeDamage(int rootFd, const std::string& workFolder, int inputFd,
                                                  const IStopRequest& stop, const std::optional<DamagedStream>& damaged,
                                                  const std::optional<UnsizedStream>& unsized,
                                                  const FreeSpaceCheck& space = {});
