// Finds every ZIP local header of a damaged file and fills the entry table in file
// order; then central directory records add the entries the scan missed.
#pragma once

#include "engine/EntryTime.h"
#include "engine/JobUi.h"
#include "platform/FileHandle.h"

#include <cstddef>
#include <optional>
#include <string_view>

// What the scan met beyond the rows it kept.
struct ScanSummary
{
    // Local headers read whole (fixed fields and name inside the file), kept as
    // rows or not. None means the file holds nothing of a container.
    std::size_t localHeaders = 0;
    // A read of the file failed or came up short, so the scan ended early; the
    // scan logged it in red with the reason.
    bool inputFailed = false;
    // A deflated content.xml whose header has zero sizes and no descriptor after
    // it has no row; its stream lies at most in this range.
    std::optional<UnsizedStream> unsizedContent;
};

// Opens the file at filePath (the path as the file list shows it) read-only and
// exclusively, and scans it. On success the entry table holds the kept entries,
// also when a stop request ended the scan early, and input holds the open file,
// from which extraction reads every entry. When the file cannot be opened the
// system's error text is shown, false is returned, and the table and input are
// left as they were. summary, when given, tells what the scan met.
[[nodiscard]] bool ScanForEntries(IJobUi& view, std::u16string_view filePath, const JobThreadParams& params,
                                  platform::FileHandle& input, ScanSummary* summary = nullptr);
