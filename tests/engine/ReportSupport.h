// Reading a file's salvage report in tests: entries by outcome or name, and the
// log lines the report makes.
#pragma once

#include "engine/ReportLog.h"
#include "engine/SalvageOutcome.h"
#include "engine/SalvageReport.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Outcomes by name in the messages of failed checks.
inline void PrintTo(EntryOutcome outcome, std::ostream* os)
{
    static const char* const kNames[] = {"Extracted",   "FolderOnly", "DataPastEnd", "Damaged",
                                         "NotVerified", "NameClash",  "RemovedName", "RemovedXml",
                                         "IoFailed",    "NoSpace",    "NotReached"};
    const auto i = static_cast<std::size_t>(outcome);
    *os << (i < std::size(kNames) ? kNames[i] : "?");
}

inline void PrintTo(FileVerdict verdict, std::ostream* os)
{
    *os << VerdictWords(verdict);
}

inline std::size_t CountOf(const FileReport& report, EntryOutcome outcome)
{
    return static_cast<std::size_t>(std::count_if(report.entries.begin(), report.entries.end(),
                                                  [outcome](const EntryReport& e) { return e.outcome == outcome; }));
}

// The outcome of every entry, in report order.
inline std::vector<EntryOutcome> OutcomesOf(const FileReport& report)
{
    std::vector<EntryOutcome> outcomes;
    for (const EntryReport& e : report.entries)
        outcomes.push_back(e.outcome);
    return outcomes;
}

// The first entry of that name, or nullptr.
inline const EntryReport* EntryNamed(const FileReport& report, const std::string& name)
{
    for (const EntryReport& e : report.entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

// The lines the job log shows for the report of the file at path, after its
// "file is open" lines.
inline std::vector<std::string> LogLinesOf(const FileReport& report, const std::string& path)
{
    LogLines lines;
    LogRepairOutcome(lines, platform::FromUtf8(path), report, OutcomeOf(report));
    std::vector<std::string> text;
    for (const LogLine& line : lines.Lines())
        text.push_back(platform::ToUtf8(line.text));
    return text;
}

// The red lines the job log shows for the report of the file at path, without
// the path in front.
inline std::vector<std::string> RedLinesOf(const FileReport& report, const std::string& path)
{
    LogLines lines;
    LogRepairOutcome(lines, platform::FromUtf8(path), report, OutcomeOf(report));
    std::vector<std::string> red;
    for (const LogLine& line : lines.Lines()) {
        if (line.colour == kLogRed) {
            const std::string text = platform::ToUtf8(line.text);
            red.push_back(text.substr(text.rfind(path, 0) == 0 ? path.size() : 0));
        }
    }
    return red;
}
