// deckmend-cli: the recovery engine in a terminal. Repairs the files in the order
// given, optionally saves the repaired containers, and reports what it salvaged.

#include "cli/CliOptions.h"
#include "cli/ConsoleJobUi.h"
#include "cli/Display.h"
#include "cli/InputFiles.h"
#include "cli/JsonReport.h"
#include "cli/Outcome.h"
#include "cli/StopSignals.h"
#include "cli/WorkRoot.h"
#include "engine/RepairJob.h"
#include "engine/SaveJob.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int UsageError(const std::string& text)
{
    Complain(text);
    std::fputs(kCliUsage, stderr);
    return kExitUsage;
}

bool ProgressWanted(const CliOptions& options)
{
    const char* term = std::getenv("TERM");
    return !options.quiet && ::isatty(STDERR_FILENO) != 0 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

// --no-clobber: a repaired file whose container already exists is held back
// from the save (its mark cleared), naming the file that stays. The names are
// those the save job would give: a held-back file claims none.
// A file in which nothing of a presentation was found gets no container.
void HoldBackNonPresentations(ConsoleJobUi& ui)
{
    for (ConsoleRow& row : ui.Rows()) {
        if (row.mark == 1 && OutcomeOf(row, false).verdict == Verdict::NotRepaired)
            row.mark = 0;
    }
}

void HoldBackExisting(ConsoleJobUi& ui, const std::vector<PlannedFile>& planned, const fs::path& outDir)
{
    std::vector<std::u16string> claimed;
    auto& rows = ui.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].mark != 1)
            continue;
        SavedNames names;
        for (const std::u16string& name : claimed)
            (void)names.Claim(name);
        const std::u16string name = FileNameOf(rows[i].path);
        const fs::path container = outDir / platform::ToPath(u"NOVRAK_" + names.Claim(name));
        std::error_code ec;
        fs::path existing;
        if (fs::exists(fs::symlink_status(container, ec)))
            existing = container;
        else if (!planned[i].originalName.empty() &&
                 fs::exists(fs::symlink_status(outDir / ("NOVRAK_" + planned[i].originalName), ec)))
            existing = outDir / ("NOVRAK_" + planned[i].originalName);
        if (existing.empty()) {
            claimed.push_back(name);
            continue;
        }
        rows[i].kept = true;
        rows[i].container = existing;
        rows[i].mark = 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = ParseCliOptions(argc, argv, error);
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
        if (file == "-" && ::isatty(STDIN_FILENO))
            return UsageError("standard input is a terminal; pipe a damaged file into it");
    }
    std::error_code ec;
    if (options->outDir) {
        const fs::path& out = *options->outDir;
        if (!fs::exists(out, ec))
            fs::create_directories(out, ec);
        if (ec || !fs::is_directory(out, ec)) {
            Complain(ShownName(out.native()) + ": " +
                     (ec ? ec.message() : std::string("not a folder; Please select a valid folder path.")));
            return kExitUsage;
        }
    }
    // Handled from here on, so a stop while the work root is taken still ends
    // the run through its report and its clearing up.
    InstallStopSignals(g_jobRunning);
    fs::path privateFolder;
    fs::path root;
    platform::FileHandle rootLock;
    if (!PreparePrivateFolder(privateFolder, error) || !TakeWorkRoot(*options, privateFolder, root, rootLock, error)) {
        Complain(error);
        return kExitUsage;
    }
    SetWorkRoot(root);

    StagingFolder staging;
    std::vector<PlannedFile> planned;
    std::vector<std::string> problems;
    if (!PlanFiles(*options, privateFolder, staging, planned, problems, error)) {
        Complain(error);
        if (!options->workDir) {
            ConsoleJobUi none({}, ConsoleOutput{});
            ClearWorkArea(none);
        }
        return StopSignal() ? ExitStatusOfSignal(StopSignal()) : kExitNotRepaired;
    }
    for (const std::string& problem : problems)
        Complain(problem);

    std::vector<ConsoleFile> files;
    for (const PlannedFile& plan : planned)
        files.push_back(plan.file);
    ConsoleOutput output;
    output.mode = options->mode;
    output.quiet = options->quiet;
    output.verbose = options->verbose;
    output.colours = ColoursFor(STDOUT_FILENO);
    output.progress = ProgressWanted(*options);
    output.saving = options->outDir.has_value();
    ConsoleJobUi ui(std::move(files), output);
    if (options->outDir)
        ui.SetSaveInputs(platform::FromPath(*options->outDir), options->media, !options->noClobber);

    const JobThreadParams params{&g_jobRunning, &ui};
    StartRepairJob(ui, params);
    // A signal that came before the job set its flag still stops it.
    if (StopSignal())
        g_jobRunning.store(false);
    // Starting the repair cleared the work area, root folder and all: the lock
    // is taken again before the worker writes anything there.
    if (!RelockWorkRoot(root, rootLock, error)) {
        Complain(error);
        return kExitUsage;
    }
    std::thread(RepairJobProc, params).join();
    ui.NoteRepairOutcome();
    if (options->outDir && !StopSignal()) {
        HoldBackNonPresentations(ui);
        if (options->noClobber)
            HoldBackExisting(ui, planned, *options->outDir);
        if (StartSaveJob(ui, params)) {
            if (StopSignal())
                g_jobRunning.store(false);
            std::thread(SaveJobProc, params).join();
        }
        RestoreOriginalNames(ui.Rows(), planned, options->noClobber);
    }
    ui.Finish();

    const bool saving = options->outDir.has_value();
    if (options->mode == OutputMode::Outcomes && !options->quiet && ui.Rows().size() > 1)
        ui.PrintLine(SummaryLine(ui.Rows(), saving));
    ReportContext context{root, options->workDir.has_value(),
                          options->outDir ? std::optional(fs::absolute(*options->outDir, ec)) : std::nullopt,
                          StopSignal() != 0};
    if (options->mode == OutputMode::Json)
        std::fputs(JsonReport(ui.Rows(), context).c_str(), stdout);
    if (!options->workDir)
        ClearWorkArea(ui);
    else if (options->mode != OutputMode::Json && !options->quiet)
        std::fprintf(stderr, "Salvaged trees are in %s\n", ShownName(root.native()).c_str());
    if (const int signal = StopSignal())
        return ExitStatusOfSignal(signal);
    const int status = ExitStatusOf(ui.Rows(), saving);
    return (status == kExitOk || status == kExitLosses) && !problems.empty() ? kExitNotRepaired : status;
}
