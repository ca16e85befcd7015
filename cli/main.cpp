// deckmend-cli: the recovery engine in a terminal. Repairs the files in the order
// given, optionally saves the repaired containers, and reports what it salvaged.

#include "cli/CliOptions.h"
#include "cli/Display.h"
#include "cli/Housekeeping.h"
#include "cli/InputFiles.h"
#include "cli/JsonReport.h"
#include "cli/Outcome.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"
#include "cli/TerminalOutput.h"
#include "cli/WorkRoot.h"
#include "engine/ReportLog.h"
#include "engine/Salvage.h"
#include "engine/SaveContainer.h"
#include "engine/WorkArea.h"
#include "engine/XmlMendWords.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"
#include "platform/Text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The main frame's job-running flag; a stop signal clears it, as a confirmed Stop does.
std::atomic<bool> g_jobRunning{false};

void Complain(const std::string& text)
{
    std::fprintf(stderr, "deckmend-cli: %s\n", text.c_str());
}

// Returns the usage status, so callers can end with it; the usage text follows the complaint on
// standard error.
int UsageError(const std::string& text)
{
    Complain(text);
    std::fputs(kCliUsage, stderr);
    return kExitUsage;
}

bool ProgressWanted(const CliOptions& options)
{
    const char* term = std::getenv("TERM");
    // The line goes to standard error, so that stream must be a terminal whose TERM is not "dumb",
    // and --quiet must be off; standard output may still be piped.
    return !options.quiet && ::isatty(STDERR_FILENO) != 0 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

std::u16string LogPath(const PlannedFile& file)
{
    return platform::FromUtf8(ShownName(file.input.native()));
}

// The per-entry lines of --verbose: what became of each part, and why not.
void PrintDetail(TerminalOutput& out, const FileResult& result)
{
    // One line per archive entry, salvaged with its uncompressed size, a folder, or lost; a
    // checksum mismatch is added to whichever it was.
    for (const EntryReport& entry : result.repair.entries) {
        std::string line = "  ";
        if (entry.outcome == EntryOutcome::Extracted)
            line += "salvaged: " + ShownName(entry.name) + " (" + std::to_string(entry.uncompressedSize) + " bytes)";
        else if (entry.outcome == EntryOutcome::FolderOnly)
            line += "folder: " + ShownName(entry.name);
        else
            line += "lost: " + ShownName(entry.name);
        if (entry.checksum == ChecksumState::Mismatched)
            line += ", its checksum does not match";
        out.PrintLine(line);
    }
    for (const std::string& name : result.repair.picturesReplaced)
        out.PrintLine("  empty stand-in for a lost picture: " + ShownName(name));
    for (const MendedPart& part : result.repair.xmlParts) {
        // A part that was not mended gets one line with its reason and none of its mends.
        if (part.status != XmlMendStatus::Mended) {
            out.PrintLine("  not mended: " + ShownName(part.path) + " (" + XmlGiveUpWords(part.reason) + ")");
            continue;
        }
        for (const XmlMend& mend : part.mends)
            out.PrintLine("  mended: " + ShownName(part.path) + ", " + XmlMendPlace(mend) + ": " +
                          ShownName(XmlMendWords(mend)));
    }
    for (const RenamedPart& renamed : result.repair.renamed)
        out.PrintLine("  renamed: " + ShownName(renamed.from) + " to " + ShownName(renamed.to));
    // The built-in body is told only for a file the repair reached and made a work folder for.
    if (result.repair.content == ContentState::Template && result.reached && result.repair.workFolderMade)
        out.PrintLine("  content.xml: " + BuiltInBodyWords(result.repair.type.kind));
    for (const LeftOutEntry& refused : result.leftOut)
        out.PrintLine("  left out of the container: " + ShownName(refused.name) + ": " + LeftOutWords(refused.error));
    // Pictures that failed to copy exist only once a save has run.
    if (result.save) {
        for (const MediaReport::Failure& failure : result.save->media.failures)
            out.PrintLine("  picture not copied: " + ShownName(failure.name) + ": " + ReasonWords(failure.error));
    }
}

// Prints each file's outcome once it and every file before it are done, so
// the lines come in the order of the list.
class OutcomePrinter
{
public:
    // One flag per result, all false at first; results must not change size afterwards, since Done
    // finds a result by its address.
    OutcomePrinter(TerminalOutput& out, const CliOptions& options, bool colours, const std::vector<FileResult>& results)
        : m_out(out)
        , m_options(options)
        , m_colours(colours)
        , m_results(results)
        , m_done(results.size(), false)
    {
    }

    void Done(const FileResult& result)
    {
        // The index is the result's offset in the vector; at() throws for a result from anywhere
        // else.
        m_done.at(static_cast<std::size_t>(&result - m_results.data())) = true;
        // Prints the run of finished results from m_next: with three files, finishing 2 then 0
        // prints 0; finishing 1 then prints 1 and 2.
        while (m_next < m_results.size() && m_done[m_next])
            Print(m_results[m_next++]);
    }

private:
    void Print(const FileResult& result)
    {
        // In outcomes mode --quiet hides files repaired without losses, so only the rest are
        // printed.
        if (m_options.mode == OutputMode::Outcomes &&
            !(m_options.quiet && result.outcome.verdict == FileVerdict::Repaired))
            m_out.PrintLine(OutcomeLine(result, m_colours));
        // Detail lines in outcomes and log modes, never into JSON.
        if (m_options.verbose && m_options.mode != OutputMode::Json)
            PrintDetail(m_out, result);
    }

    TerminalOutput& m_out;
    const CliOptions& m_options;
    bool m_colours;
    const std::vector<FileResult>& m_results;
    std::vector<bool> m_done;
    std::size_t m_next = 0;
};

// The log's lines a salvage tells as it goes, for --log.
class LoggedProgress final : public ISalvageProgress
{
public:
    LoggedProgress(IJobLog& log, std::u16string path)
        : m_log(log)
        , m_path(std::move(path))
    {
    }
    void InputOpened() override { LogInputOpened(m_log, m_path); }
    void ScanFinished() override { LogScanFinished(m_log, m_path); }

private:
    IJobLog& m_log;
    std::u16string m_path;
};

void RepairAll(std::vector<FileResult>& results, const fs::path& root, TerminalOutput& out, ProgressLine& progress,
               OutcomePrinter& printer, bool saving, bool outcomesShown)
{
    // Built on the flag a stop signal clears, so the repair under way is given the stop.
    const RunningFlagStop stop(g_jobRunning);
    for (std::size_t i = 0; i < results.size(); ++i) {
        FileResult& result = results[i];
        // After a stop each remaining file is logged as stopped and keeps its stopped outcome with
        // reached false; when saving, its line waits for SaveAll.
        if (stop.StopRequested()) {
            LogRepairStopped(out, LogPath(result.file));
            if (!saving)
                printer.Done(result);
            continue;
        }
        std::error_code ec;
        // The phase total is the input's size, against which the line sets the bytes read.
        progress.Start("repairing " + result.file.shown, fs::file_size(result.file.input, ec));
        result.workFolder = WorkFolderOfName(root, result.file.fileName, static_cast<int>(i));
        LoggedProgress logged(out, LogPath(result.file));
        result.repair = SalvageFile(result.file.input, result.workFolder, stop, logged);
        // Set once SalvageFile returns, so a file whose repair a stop cut short still counts as
        // reached, with the outcome of that repair.
        result.reached = true;
        result.outcome = OutcomeOf(result.repair);
        // A check tells what its container would leave out, as a save would.
        if (!saving && result.outcome.Salvaged() && !stop.StopRequested()) {
            result.leftOut = PartsLeftOut(result.workFolder);
            AddContainerCheck(result.outcome, result.leftOut);
        }
        // Stopped before the log lines, so they are not drawn over.
        progress.Stop();
        LogRepairOutcome(out, LogPath(result.file), result.repair, result.outcome);
        // In the default output the file's outcome line carries the reason.
        if (result.outcome.failure == FailureKind::OpenInput && !outcomesShown)
            Complain(result.file.shown + ": " + OpenErrorWords(result.repair.openError));
        // When saving, a salvaged file's line waits until SaveAll has added its save; any other
        // outcome is final here.
        if (!saving || !result.outcome.Salvaged())
            printer.Done(result);
    }
    LogRepairCompleted(out);
}

// The bytes of the regular files below folder. The walk's memory is linear in the
// names' bytes (a directory iterator keeps a whole path per level: a name 8,000
// folders deep took gigabytes).
std::uint64_t TreeSize(const fs::path& folder)
{
    std::uint64_t total = 0;
    (void)platform::WalkFolderTree(folder, [&total](const platform::TreeEntry& entry) {
        struct stat info = {};
        // fstatat relative to the folder's descriptor, not following links: no full path is built
        // and a link counts for its own size.
        if (entry.kind == platform::PathKind::File &&
            ::fstatat(entry.folderFd, std::string(entry.name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            total += static_cast<std::uint64_t>(info.st_size);
        return platform::TreeVisit::Continue;
    });
    return total;
}

void SaveAll(std::vector<FileResult>& results, const CliOptions& options, TerminalOutput& out, ProgressLine& progress,
             OutcomePrinter& printer)
{
    SavedNames names;
    const RunningFlagStop stop(g_jobRunning);
    // The destination folder was made and checked in Run before the job began.
    PrepareDestination(*options.outDir);
    for (FileResult& result : results) {
        const std::u16string path = LogPath(result.file);
        // A file the repair did not salvage had its line printed by RepairAll; it is only logged
        // here.
        if (!result.outcome.Salvaged()) {
            LogNotRepairedCannotSave(out, path);
            LogSeparator(out);
            continue;
        }
        // Read before each save, so after a stop every later salvaged file is marked stopped and
        // its save never starts.
        if (!g_jobRunning.load()) {
            LogSaveStopped(out, path);
            result.saveStopped = true;
            AddSaveStopped(result.outcome);
            printer.Done(result);
            continue;
        }
        LogSaveStarts(out, path);
        // TreeSize walks the whole tree, so that cost is paid only when the line is drawn.
        if (progress.Shown())
            progress.Start("saving " + result.file.shown, TreeSize(result.workFolder));
        try {
            // One names object goes to every save of the run; overwriting is on unless
            // --no-clobber.
            result.save = SaveWorkFolder(SaveRequest{result.workFolder, *options.outDir, result.file.fileName,
                                                     options.media, !options.noClobber, &stop},
                                         names);
        } catch (const std::bad_alloc&) {
            // Memory that ran out costs this file's save, never the run.
            result.save = SaveReport{};
            // A report with the container path and ENOMEM, so outcome and log tell of the failed
            // save like any other.
            result.save->container = *options.outDir / (std::string(kContainerPrefix) + result.file.fileName);
            result.save->error = ENOMEM;
        }
        progress.Stop();
        // ECANCELED comes from a stop: the report is dropped and the file counts as stopped before
        // its save.
        if (result.save->error == ECANCELED) {
            // A stop gave up the container being written: the file is not saved, as after it.
            result.save.reset();
            result.saveStopped = true;
            AddSaveStopped(result.outcome);
            LogSaveStopped(out, path);
        } else {
            AddSave(result.outcome, *result.save, ShownName);
            LogSaveReport(out, path, *result.save);
            LogSeparator(out);
            // Moved out only after AddSave and the log have used the report.
            result.leftOut = std::move(result.save->leftOut);
        }
        // Every salvaged file reaches Done here, stopped or saved, so its line is printed in list
        // order.
        printer.Done(result);
    }
    LogSaveCompleted(out);
}

} // namespace

namespace {
int Run(int argc, char** argv);
} // namespace

int main(int argc, char** argv)
{
    // Each file's repair and save take their own failures; this is the last resort.
    try {
        // Only running out of memory is caught here; it ends the run with status 1.
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Complain("out of memory");
        return kExitNotRepaired;
    }
}

namespace {

int Run(int argc, char** argv)
{
    std::string error;
    const auto options = ParseCliOptions(argc, argv, error);
    // A parse failure prints its error and the usage and ends with status 2.
    if (!options)
        return UsageError(error);
    if (options->help) {
        std::fputs(kCliHelp, stdout);
        return kExitOk;
    }
    if (options->version) {
        std::fputs(kCliVersion, stdout);
        return kExitOk;
    }
    for (const std::string& file : options->files) {
        // "-" reads standard input; on a terminal the run would wait for typing instead, so it is
        // refused.
        if (file == "-" && ::isatty(STDIN_FILENO))
            return UsageError("standard input is a terminal; pipe a damaged file into it");
    }
    std::error_code ec;
    if (options->outDir) {
        const fs::path& out = *options->outDir;
        // The --out folder is made and checked before any repair, so a path that cannot be a
        // folder ends the run as a usage error.
        if (!fs::exists(out, ec))
            fs::create_directories(out, ec);
        if (ec) {
            Complain(ShownName(out.native()) + ": " + ec.message());
            return kExitUsage;
        }
        if (!fs::is_directory(out, ec)) {
            Complain("--out " + ShownName(out.native()) +
                     " is not a folder; give the folder to save into (it is made when missing)");
            return kExitUsage;
        }
    }
    // Handled from here on, so a stop while the work root is taken still ends
    // the run through its report and its clearing up.
    InstallStopSignals(g_jobRunning);
    fs::path privateFolder;
    fs::path root;
    platform::FileHandle rootLock;
    // TakeWorkRoot runs only once the private folder is had.
    if (!PreparePrivateFolder(privateFolder, error) || !TakeWorkRoot(*options, privateFolder, root, rootLock, error)) {
        Complain(error);
        return kExitUsage;
    }
    // Started once this run's own folder is locked, so it can never be taken for a leftover.
    platform::BackgroundSweep housekeeping;
    StartHousekeeping(housekeeping, privateFolder);

    StagingFolder staging;
    std::vector<PlannedFile> planned;
    std::vector<std::string> problems;
    if (!PlanFiles(*options, privateFolder, staging, planned, problems, error)) {
        Complain(error);
        // Only a work root this run made is removed; a --work-dir folder is left as it is.
        if (!options->workDir)
            ClearOwnWorkRoot(root, StopOverdue());
        // A stop during planning ends with 128 plus the signal's number, as a signal ends a run
        // elsewhere.
        return StopSignal() ? ExitStatusOfSignal(StopSignal()) : kExitNotRepaired;
    }
    for (const std::string& problem : problems)
        Complain(problem);

    const bool saving = options->outDir.has_value();
    std::vector<FileResult> results;
    // Filled once and never resized, which OutcomePrinter's address arithmetic relies on.
    for (PlannedFile& plan : planned)
        results.emplace_back().file = std::move(plan);
    ProgressLine progress(ProgressWanted(*options));
    const bool colours = ColoursFor(STDOUT_FILENO);
    // The job log reaches standard output only in log mode.
    TerminalOutput out(progress, colours, options->mode == OutputMode::Log);
    OutcomePrinter printer(out, *options, colours, results);
    g_jobRunning.store(true);
    // A signal that came before the job set its flag still stops it.
    if (StopSignal())
        g_jobRunning.store(false);
    RepairAll(results, root, out, progress, printer, saving, options->mode == OutputMode::Outcomes);
    if (saving)
        SaveAll(results, *options, out, progress, printer);

    // The summary only for more than one file, in outcomes mode without --quiet.
    if (options->mode == OutputMode::Outcomes && !options->quiet && results.size() > 1)
        out.PrintLine(SummaryLine(results, saving));
    if (options->mode == OutputMode::Json) {
        // The report gets whether a --work-dir was used, the absolute --out folder when saving,
        // the stop signal as a callback and the overdue flag.
        const ReportContext context{options->workDir.has_value(),
                                    options->outDir ? std::optional(fs::absolute(*options->outDir, ec)) : std::nullopt,
                                    [] { return StopSignal(); }, &StopOverdue()};
        ReportWritingBegins();
        WriteJsonReport(stdout, results, context);
        // Out of the buffer before anything else, so that no later signal can cut it.
        (void)std::fflush(stdout);
        ReportWritingEnds();
    }
    // This run's own work root is removed; a --work-dir folder is kept and its place told.
    if (!options->workDir)
        ClearOwnWorkRoot(root, StopOverdue());
    else if (options->mode != OutputMode::Json && !options->quiet)
        std::fprintf(stderr, "Salvaged trees are in %s\n", ShownName(root.native()).c_str());
    // A stop is passed on, so the housekeeping is finished with that in mind.
    const platform::SweepTally swept = FinishHousekeeping(housekeeping, StopSignal() != 0);
    if (options->verbose) {
        if (const auto words = HousekeepingWords(swept, privateFolder))
            std::fprintf(stderr, "%s\n", words->c_str());
    }
    // A stop overrides every outcome status.
    if (const int signal = StopSignal())
        return ExitStatusOfSignal(signal);
    const int status = ExitStatusOf(results);
    // Problems found while planning turn 0 or 3 into 1: two files repaired without losses and one
    // name that could not be planned give 1.
    return (status == kExitOk || status == kExitLosses) && !problems.empty() ? kExitNotRepaired : status;
}

} // namespace
