// What a run amounts to for each file, in the words the window also uses, and
// for the whole run: the summary line and the exit status.
#pragma once

#include "cli/InputFiles.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvageReport.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Everything the run did to one file.
struct FileResult
{
    PlannedFile file;
    bool reached = false; // the repair got to it before a stop
    FileReport repair;
    // What the file amounts to: the engine's outcome of its repair (a stopped
    // one until it is reached), then of its save.
    FileOutcome outcome = StoppedOutcome();
    std::filesystem::path workFolder;
    std::optional<SaveReport> save; // with --out, once its save ran
    bool saveStopped = false;       // with --out, a stop came before its save
};

// "talk.odp (presentation): repaired with losses: slides replaced by an empty slide; saved as
// fixed/NOVRAK_talk.odp"; the type is told for a file the repair left a package of.
std::string OutcomeLine(const FileResult& result, bool colours);

// "5 files: 3 repaired, 1 with losses, 1 not repaired"
std::string SummaryLine(const std::vector<FileResult>& results, bool saving);

// 0 all repaired with nothing lost, 3 all repaired but some with losses, 1 otherwise.
int ExitStatusOf(const std::vector<FileResult>& results);

constexpr int kExitOk = 0;
constexpr int kExitNotRepaired = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLosses = 3;
