// The --json report of a run: one object listing each file's outcome, losses
// and entries. Its schema is in README.md; "version" changes when it does.
#pragma once

#include "cli/Outcome.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kJsonReportVersion = 4;

struct ReportContext
{
    bool workFoldersKept = false;
    std::optional<std::filesystem::path> outDir;
    bool interrupted = false;
};

// Writes the report to out as it goes, so its size never stands in memory.
void WriteJsonReport(std::FILE* out, const std::vector<FileResult>& results, const ReportContext& context);
