// The --json report of a run: one object listing each file's outcome, losses
// and entries. Its schema is in README.md; "version" changes when it does.
#pragma once

#include "cli/Outcome.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kJsonReportVersion = 5;

struct ReportContext
{
    bool workFoldersKept = false;
    std::optional<std::filesystem::path> outDir;
    // The stop signal received so far, or 0; asked once the files are written.
    std::function<int()> stopSignal = [] { return 0; };
    // Once set, the lists of names and entries end where they are: a stop
    // cut the report short. Every file is still given, with "cut" set.
    const std::atomic<bool>* cutLists = nullptr;
};

// Writes the report to out as it goes, so its size never stands in memory.
void WriteJsonReport(std::FILE* out, const std::vector<FileResult>& results, const ReportContext& context);
