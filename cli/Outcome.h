// What a run amounts to for each file, in plain words, and for the whole run.
#pragma once

#include "cli/ConsoleJobUi.h"

#include <string>
#include <vector>

enum class Verdict
{
    Repaired,    // repaired (and saved) with nothing lost
    WithLosses,  // repaired (and saved), but something is missing
    NotRepaired, // not repaired, or not saved
};

struct Outcome
{
    Verdict verdict = Verdict::NotRepaired;
    std::string words;  // "repaired", "repaired with losses", "could not be read", …
    std::string detail; // what was lost, or why not; may be empty
    std::string saved;  // the container written, shown; may be empty
};

Outcome OutcomeOf(const ConsoleRow& row, bool saving);

// "talk.odp: repaired with losses: slides replaced by an empty slide; saved as fixed/NOVRAK_talk.odp"
std::string OutcomeLine(const ConsoleRow& row, bool saving, bool colours);

// "5 files: 3 repaired, 1 with losses, 1 not repaired"
std::string SummaryLine(const std::vector<ConsoleRow>& rows, bool saving);

// 0 all repaired with nothing lost, 3 all repaired but some with losses, 1 otherwise.
int ExitStatusOf(const std::vector<ConsoleRow>& rows, bool saving);

constexpr int kExitOk = 0;
constexpr int kExitNotRepaired = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLosses = 3;
