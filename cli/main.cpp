// deckmend-cli: the recovery engine in a terminal. Repairs the files in the order
// given, optionally saves the repaired containers, and reports what it salvaged.

#include "cli/CliOptions.h"
#include "cli/ConsoleJobUi.h"
#include "cli/JsonReport.h"
#include "cli/StopSignals.h"
#include "cli/WorkRoot.h"
#include "engine/RepairJob.h"
#include "engine/SaveJob.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotRepaired = 1;
constexpr int kExitUsage = 2;

// The main frame's job-running flag; a stop signal clears it, as a confirmed Stop does.
std::atomic<bool> g_jobRunning{false};

void Complain(const std::string& text)
{
    std::fprintf(stderr, "deckmend-cli: %s\n", text.c_str());
}

// The listed path of a file: absolute, with links resolved, as a file list shows it.
std::u16string ListedPath(const std::string& argument)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(argument, ec), ec);
    if (ec)
        path = std::filesystem::absolute(argument, ec);
    return platform::FromPath(path);
}

int ExitStatus(const std::vector<ConsoleRow>& rows, bool saving)
{
    if (const int signal = StopSignal())
        return ExitStatusOfSignal(signal);
    for (const ConsoleRow& row : rows) {
        if (!row.repaired || (saving && !row.saved.value_or(false)))
            return kExitNotRepaired;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = ParseCliOptions(argc, argv, error);
    if (!options) {
        Complain(error);
        std::fputs(kCliUsage, stderr);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(kCliUsage, stdout);
        return kExitOk;
    }
    std::error_code ec;
    std::filesystem::path outDir;
    if (options->outDir) {
        outDir = std::filesystem::absolute(*options->outDir, ec);
        if (!std::filesystem::is_directory(outDir, ec)) {
            Complain(options->outDir->string() + ": Please select a valid folder path.");
            return kExitUsage;
        }
    }
    // Handled from here on, so a stop while the work root is taken still ends
    // the run through its report and its clearing up.
    InstallStopSignals(g_jobRunning);
    std::filesystem::path privateFolder;
    std::filesystem::path root;
    platform::FileHandle rootLock;
    if (!PreparePrivateFolder(privateFolder, error) || !TakeWorkRoot(*options, privateFolder, root, rootLock, error)) {
        Complain(error);
        return kExitUsage;
    }
    SetWorkRoot(root);

    std::vector<std::u16string> files;
    for (const std::string& file : options->files)
        files.push_back(ListedPath(file));
    ConsoleOutput output;
    output.log = !options->quiet && !options->json;
    output.colours = ::isatty(STDOUT_FILENO) != 0;
    output.progress = !options->quiet && ::isatty(STDERR_FILENO) != 0;
    ConsoleJobUi ui(std::move(files), output);
    if (options->outDir)
        ui.SetSaveInputs(platform::FromPath(*options->outDir), options->media);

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
        if (StartSaveJob(ui, params)) {
            if (StopSignal())
                g_jobRunning.store(false);
            std::thread(SaveJobProc, params).join();
        }
    }
    ui.FinishProgress();

    ReportContext context{root, options->workDir.has_value(), options->outDir ? std::optional(outDir) : std::nullopt,
                          StopSignal() != 0};
    if (options->json)
        std::fputs(JsonReport(ui.Rows(), context).c_str(), stdout);
    if (!options->workDir)
        ClearWorkArea(ui);
    else if (!options->json && !options->quiet)
        std::fprintf(stderr, "Salvaged trees are in %s\n", root.c_str());
    return ExitStatus(ui.Rows(), options->outDir.has_value());
}
