// Writes the salvaged entries of one file below its work folder: stored entries
// copied, all others inflated; then makes sure the tree is a package that office
// applications open.
#pragma once

#include "engine/EntryTable.h"
#include "engine/SalvageReport.h"
#include "engine/StopRequest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

// Extracts every row of table, in table order, reading each entry through
// inputFd (the file the scan read), then runs the content and package fallbacks.
// Files and folders are made below the work folder through folder descriptors
// and never through a link. Damaged data costs only its own row. A failure of
// this machine (an input/output error, the free-space reserve, memory) ends the
// extraction: it is added to report.failures and the later rows are not reached.
// A stop request abandons the entry in progress and the rows after it. Every
// row gets its entry in report.entries; the content's state, the pictures
// replaced and the parts the package fallback removed are told there too.
//
// Once the rows are out, report.type (on entry: what the input's name says)
// becomes what the salvaged mimetype or manifest says, and the fallbacks
// follow it. A content.xml that did not come out whole (its data cut by the
// end of the file, or its stream broken), or that is not well-formed, gives
// way to the parts of its body before the damage (slides, paragraphs, rows)
// when at least one is complete; unsizedContent is where the stream of a
// content.xml without sizes (and so without a row) lies.
void ExtractEntries(const EntryTable& table, const std::filesystem::path& workFolder, int inputFd,
                    const IStopRequest& stop, ISalvageProgress& progress, FileReport& report,
                    const std::optional<UnsizedStream>& unsizedContent = std::nullopt);

// The free-space test extraction makes before and while writing: 0 when `more`
// bytes can be written to the file system of fd, ENOSPC when they would go below
// the reserve, another errno value when it cannot be asked. For tests; an empty
// function restores platform::CheckFreeSpace.
using FreeSpaceCheck = std::function<int(int fd, std::uint64_t more)>;
void SetFreeSpaceCheckForTesting(FreeSpaceCheck check);
