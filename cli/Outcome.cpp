// Each file's outcome in plain words, the summary line and the exit status of a run.
#include "cli/Outcome.h"

#include "cli/Display.h"

namespace {

constexpr const char* kGreen = "\033[32m";
constexpr const char* kYellow = "\033[33m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kReset = "\033[0m";

std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void Add(std::string& list, const std::string& item)
{
    list += (list.empty() ? "" : ", ") + item;
}

// What a repaired file lacks, or nothing.
std::string Losses(const ConsoleRow& row)
{
    std::string losses;
    const ExtractionReport& e = *row.extraction;
    if (row.slidesLost || !e.contentXmlSalvaged)
        Add(losses, "slides replaced by an empty slide");
    std::size_t lost = e.entriesFound - std::min(e.entriesFound, e.entriesExtracted + row.folderRows);
    lost += row.leftOut;
    if (lost != 0)
        Add(losses, Count(lost, "part lost", "parts lost"));
    else if (row.notWrittenCompletely)
        Add(losses, "parts could not be written");
    if (row.extractionStopped)
        Add(losses, "stopped before every part was extracted");
    if (row.placeholders != 0)
        Add(losses, Count(row.placeholders, "picture replaced by an empty one", "pictures replaced by empty ones"));
    if (row.picturesNotCopied != 0)
        Add(losses, Count(row.picturesNotCopied, "picture not copied to the media folder",
                          "pictures not copied to the media folder"));
    if (!row.mediaProblem.empty())
        Add(losses, "media folder not written (" + row.mediaProblem + ")");
    return losses;
}

std::string FirstMessage(const ConsoleRow& row)
{
    return row.messages.empty() ? std::string() : row.messages.front();
}

} // namespace

Outcome OutcomeOf(const ConsoleRow& row, bool saving)
{
    Outcome o;
    const bool nothing =
        row.nothingSalvaged || (row.extraction && (row.extraction->entriesFound == 0 ||
                                                   (!row.presentationParts && !row.extraction->contentXmlSalvaged)));
    if (!row.repaired || nothing) {
        if (row.stopped && !row.extraction) {
            o.words = "not repaired";
            o.detail = "stopped";
        } else if (nothing) {
            o.words = "nothing could be salvaged";
            o.detail = "no part of a presentation found";
        } else if (!row.extraction && !row.messages.empty()) {
            o.words = "could not be read";
            o.detail = FirstMessage(row);
        } else {
            o.words = "not repaired";
            o.detail = !row.repairError.empty() ? row.repairError : FirstMessage(row);
        }
        return o;
    }
    const std::string losses = Losses(row);
    o.verdict = losses.empty() ? Verdict::Repaired : Verdict::WithLosses;
    o.words = losses.empty() ? "repaired" : "repaired with losses";
    o.detail = losses;
    if (!saving)
        return o;
    if (row.kept) {
        o.saved = "kept the existing " + ShownName(row.container.native());
        return o;
    }
    if (!row.saved.value_or(false)) {
        o.verdict = Verdict::NotRepaired;
        o.words = "repaired but not saved";
        o.detail = !row.saveError.empty() ? row.saveError : row.stopped ? "stopped" : losses;
        return o;
    }
    o.saved = "saved as " + ShownName(row.container.native());
    return o;
}

std::string OutcomeLine(const ConsoleRow& row, bool saving, bool colours)
{
    const Outcome o = OutcomeOf(row, saving);
    std::string line = row.shown + ": ";
    if (colours)
        line += std::string(o.verdict == Verdict::Repaired     ? kGreen
                            : o.verdict == Verdict::WithLosses ? kYellow
                                                               : kRed) +
                o.words + kReset;
    else
        line += o.words;
    if (!o.detail.empty())
        line += ": " + o.detail;
    if (!o.saved.empty())
        line += "; " + o.saved;
    return line;
}

std::string SummaryLine(const std::vector<ConsoleRow>& rows, bool saving)
{
    std::size_t counts[3] = {0, 0, 0};
    for (const ConsoleRow& row : rows)
        ++counts[static_cast<int>(OutcomeOf(row, saving).verdict)];
    std::string line = Count(rows.size(), "file", "files") + ": " + std::to_string(counts[0]) + " repaired";
    if (counts[1] != 0)
        line += ", " + std::to_string(counts[1]) + " with losses";
    if (counts[2] != 0)
        line += ", " + std::to_string(counts[2]) + (saving ? " not repaired or not saved" : " not repaired");
    return line;
}

int ExitStatusOf(const std::vector<ConsoleRow>& rows, bool saving)
{
    int status = kExitOk;
    for (const ConsoleRow& row : rows) {
        const Verdict v = OutcomeOf(row, saving).verdict;
        if (v == Verdict::NotRepaired)
            return kExitNotRepaired;
        if (v == Verdict::WithLosses)
            status = kExitLosses;
    }
    return status;
}
