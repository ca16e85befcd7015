// Writes the salvaged entries of one file below its work folder: stored entries
// copied, all others inflated; then makes sure the tree is a package that office
// applications open.
#pragma once

#include "engine/JobUi.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// Extracts every row of the entry table, in table order, reading each entry
// through inputFd (the file the scan opened), then runs the content and package
// fallbacks. Files and folders are made below the work folder through folder
// descriptors and never through a link. An input/output failure or an entry left
// out for the free-space reserve is logged in red, after listedPath; damaged data
// is dropped silently. A stop request abandons the entry in progress and the rows
// after it. The per-file bar shows i after row i and ends at n. The report is
// also given to view.ReportExtraction. Worker thread only.
//
// A content.xml that did not come out whole (its data cut by the end of the
// file, or its stream broken), or that is not well-formed, gives way to the
// slides before the damage when at least one is complete; unsizedContent is
// where the stream of a content.xml without sizes (and so without a row) lies.
[[nodiscard]] ExtractionReport ExtractEntries(IJobUi& view, const std::filesystem::path& workFolder, int inputFd,
                                              std::u16string_view listedPath, const JobThreadParams& params,
                                              const std::optional<UnsizedStream>& unsizedContent = std::nullopt);

// The free-space test extraction makes before and while writing: 0 when `more`
// bytes can be written to the file system of fd, ENOSPC when they would go below
// the reserve, another errno value when it cannot be asked. For tests; an empty
// function restores platform::CheckFreeSpace.
using FreeSpaceCheck = std::function<int(int fd, std::uint64_t more)>;
void SetFreeSpaceCheckForTesting(FreeSpaceCheck check);
