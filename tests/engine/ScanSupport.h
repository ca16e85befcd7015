// Scanning a file as the salvage does, for tests of the scanner and of extraction.
#pragma once

#include "engine/EntryTable.h"
#include "engine/SalvageScanner.h"
#include "engine/StopRequest.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

#include <filesystem>

struct ScannedFile
{
    int openError = 0;
    platform::FileHandle input;
    EntryTable table;
    ScanSummary summary;
};

// Opens path exclusively, as the salvage does, and scans it into the table.
inline ScannedFile ScanFile(const std::filesystem::path& path, const IStopRequest& stop = NeverStop{})
{
    ScannedFile scanned;
    if ((scanned.openError = platform::OpenExclusiveForRead(path, scanned.input)) != 0)
        return scanned;
    std::uint64_t length = 0;
    (void)platform::FileLength(scanned.input.Fd(), length);
    scanned.summary = ScanForEntries(scanned.input.Fd(), length, scanned.table, stop);
    return scanned;
}
