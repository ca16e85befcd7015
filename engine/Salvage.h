// The engine's interface for one file: salvage a damaged file into a work
// folder. It knows no window; progress and the stop request pass in, and the
// report says everything that was done.
#pragma once

#include "engine/EntryTable.h"
#include "engine/SalvageReport.h"
#include "engine/StopRequest.h"

#include <filesystem>
#include <optional>

// Opens input read-only and exclusively (once: every entry is read through that
// one descriptor), scans it for entries and, when it holds any, creates
// workFolder (which must not exist yet; readable by its owner only) and
// extracts into it, then makes the tree a package office applications open.
// A file with no local header gets no work folder. A failure of this machine
// (input/output, the free-space reserve, memory) ends the salvage and is told
// in report.failures; it never throws.
// space is the free-space test (empty: the file system's own).
[[nodiscard]] FileReport SalvageFile(const std::filesystem::path& input, const std::filesystem::path& workFolder,
                                     const IStopRequest& stop, ISalvageProgress& progress,
                                     const FreeSpaceCheck& space = {});

// The stages after the scan, into a work folder already made: extraction, the
// type, the content kept before the damage, the built-in body, the pictures of
// a lost body and the package fallback, each told in report (on entry: what the
// scan found, the type the input's name says). unsizedContent is where the
// stream of a content.xml without sizes (and so without a row) lies.
void SalvageIntoWorkFolder(const EntryTable& table, const std::filesystem::path& workFolder, int inputFd,
                           const IStopRequest& stop, ISalvageProgress& progress, FileReport& report,
                           const std::optional<UnsizedStream>& unsizedContent = std::nullopt,
                           const FreeSpaceCheck& space = {});
