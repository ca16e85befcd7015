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

// What the save lost beyond the repair's losses.
std::string SaveLosses(const SaveReport& save)
{
    std::string losses;
    if (!save.leftOut.empty())
        Add(losses, Count(save.leftOut.size(), "part left out of the container", "parts left out of the container"));
    if (save.media.folderError != 0)
        Add(losses, "media folder not written (" + ShownName(save.media.folder.native()) + ": " +
                        ReasonWords(save.media.folderError) + ")");
    if (!save.media.failures.empty())
        Add(losses, Count(save.media.failures.size(), "picture not copied to the media folder",
                          "pictures not copied to the media folder"));
    return losses;
}

} // namespace

bool Saveable(const FileResult& result)
{
    const FileVerdict verdict = VerdictOf(result.repair);
    return result.reached && (verdict == FileVerdict::Repaired || verdict == FileVerdict::RepairedWithLosses);
}

Outcome OutcomeOf(const FileResult& result, bool saving)
{
    Outcome o;
    if (!result.reached) {
        o.words = "not repaired";
        o.detail = "stopped";
        return o;
    }
    const FileReport& report = result.repair;
    const FileVerdict verdict = VerdictOf(report);
    if (report.openError != 0) {
        o.words = "could not be read";
        o.detail = OpenErrorWords(report.openError);
        return o;
    }
    if (verdict == FileVerdict::NothingSalvaged || verdict == FileVerdict::NotRepaired) {
        o.words = VerdictWords(verdict);
        o.detail = verdict == FileVerdict::NothingSalvaged ? NothingFoundWords(report.type.kind) : FailureWords(report);
        return o;
    }
    std::string losses = LossWords(LossesOf(report));
    if (saving && result.save) {
        const std::string more = SaveLosses(*result.save);
        if (!more.empty())
            Add(losses, more);
    }
    o.verdict = losses.empty() ? Verdict::Repaired : Verdict::WithLosses;
    o.words = losses.empty() ? "repaired" : "repaired with losses";
    o.detail = losses;
    if (!saving)
        return o;
    if (!result.save) {
        o.verdict = Verdict::NotRepaired;
        o.words = "repaired but not saved";
        o.detail = "stopped";
        return o;
    }
    const SaveReport& save = *result.save;
    if (save.keptExisting) {
        o.saved = "kept the existing " + ShownName(save.container.native());
        return o;
    }
    if (!save.written) {
        o.verdict = Verdict::NotRepaired;
        o.words = "repaired but not saved";
        o.detail = ShownName(save.container.native()) + ": " + ReasonWords(save.error);
        return o;
    }
    o.saved = "saved as " + ShownName(save.container.native());
    if (save.shortened)
        o.saved += " (a shorter name, as its own is too long for a file name)";
    return o;
}

std::string OutcomeLine(const FileResult& result, bool saving, bool colours)
{
    const Outcome o = OutcomeOf(result, saving);
    std::string line = result.file.shown;
    // What the repaired file is, as its salvaged parts (or its name) say.
    if (Saveable(result))
        line += " (" + DocumentTypeWords(result.repair.type) + ")";
    line += ": ";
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

std::string SummaryLine(const std::vector<FileResult>& results, bool saving)
{
    std::size_t counts[3] = {0, 0, 0};
    for (const FileResult& result : results)
        ++counts[static_cast<int>(OutcomeOf(result, saving).verdict)];
    std::string line = Count(results.size(), "file", "files") + ": " + std::to_string(counts[0]) + " repaired";
    if (counts[1] != 0)
        line += ", " + std::to_string(counts[1]) + " with losses";
    if (counts[2] != 0)
        line += ", " + std::to_string(counts[2]) + (saving ? " not repaired or not saved" : " not repaired");
    return line;
}

int ExitStatusOf(const std::vector<FileResult>& results, bool saving)
{
    int status = kExitOk;
    for (const FileResult& result : results) {
        const Verdict v = OutcomeOf(result, saving).verdict;
        if (v == Verdict::NotRepaired)
            return kExitNotRepaired;
        if (v == Verdict::WithLosses)
            status = kExitLosses;
    }
    return status;
}
