// Each file's outcome line, the summary line and the exit status of a run, all
// told from the engine's outcome of each file.
#include "cli/Outcome.h"

namespace {

// ANSI colour codes: green, yellow and red text, and a return to the default.
constexpr const char* kGreen = "\033[32m";
constexpr const char* kYellow = "\033[33m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kReset = "\033[0m";

} // namespace

std::string OutcomeLine(const FileResult& result, bool colours)
{
    const FileOutcome& o = result.outcome;
    // Starts with the name already escaped for display in PlannedFile.shown.
    std::string line = result.file.shown;
    // What the repaired file is, as its salvaged parts (or its name) say.
    if (o.Salvaged())
        line += " (" + DocumentTypeWords(result.repair.type) + ")";
    line += ": ";
    // With colours, only the verdict words are coloured, by the collapsed verdict, and the detail
    // follows uncoloured. Without colours, the prepared sentence stands in their place.
    if (colours) {
        const FileVerdict overall = Overall(o.verdict);
        line += overall == FileVerdict::Repaired ? kGreen : overall == FileVerdict::RepairedWithLosses ? kYellow : kRed;
        line += VerdictWords(o.verdict) + kReset;
        if (!o.detail.empty())
            line += ": " + o.detail;
    } else {
        line += o.sentence;
    }
    if (!o.container.empty())
        line += "; " + o.container;
    return line;
}

std::string SummaryLine(const std::vector<FileResult>& results, bool saving)
{
    std::size_t repaired = 0;
    std::size_t withLosses = 0;
    for (const FileResult& result : results) {
        const FileVerdict overall = Overall(result.outcome.verdict);
        repaired += overall == FileVerdict::Repaired ? 1 : 0;
        withLosses += overall == FileVerdict::RepairedWithLosses ? 1 : 0;
    }
    // Whatever remains counts as not repaired: 5 results with 3 repaired and 1 with losses read "5
    // files: 3 repaired, 1 with losses, 1 not repaired".
    const std::size_t notRepaired = results.size() - repaired - withLosses;
    std::string line = std::to_string(results.size()) + (results.size() == 1 ? " file" : " files") + ": " +
                       std::to_string(repaired) + " repaired";
    if (withLosses != 0)
        line += ", " + std::to_string(withLosses) + " with losses";
    if (notRepaired != 0)
        line += ", " + std::to_string(notRepaired) + (saving ? " not repaired or not saved" : " not repaired");
    return line;
}

int ExitStatusOf(const std::vector<FileResult>& results)
{
    // No results give kExitOk. The first file not repaired decides the status at once; otherwise
    // any file with losses gives kExitLosses.
    int status = kExitOk;
    for (const FileResult& result : results) {
        const FileVerdict overall = Overall(result.outcome.verdict);
        if (overall == FileVerdict::NotRepaired)
            return kExitNotRepaired;
        if (overall == FileVerdict::RepairedWithLosses)
            status = kExitLosses;
    }
    return status;
}
