// The engine's interface for one file: salvage a damaged file into a work
// folder. It knows no window; progress and the stop request pass in, and the
// report says everything that was done.
#pragma once

#include "engine/SalvageReport.h"
#include "engine/StopRequest.h"

#include <filesystem>

// Opens input read-only and exclusively (once: every entry is read through that
// one descriptor), scans it for entries and, when it holds any, creates
// workFolder (which must not exist yet; readable by its owner only) and
// extracts into it, then makes the tree a package office applications open.
// A file with no local header gets no work folder. A failure of this machine
// (input/output, the free-space reserve, memory) ends the salvage and is told
// in report.failures; it never throws.
[[nodiscard]] FileReport SalvageFile(const std::filesystem::path& input, const std::filesystem::path& workFolder,
                                     const IStopRequest& stop, ISalvageProgress& progress);
