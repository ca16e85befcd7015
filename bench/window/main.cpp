// Window benchmark: the main view, in a top-level window (off screen unless a
// platform is set), repairs and saves the generated ~200 MB damaged container
// while a timer on the window thread records how long the window went without
// running it; then deckmend-cli repairs and saves the same file. Prints the
// longest stall of each job and the window's times against the command line's.
//
//   deckmend-bench-window [FOLDER]   (default: a temporary folder, removed after)
//   deckmend-bench-window --pictures [FOLDER]   the same for a presentation of stored pictures
//
// With DECKMEND_BENCH_STALLS set, every stall over 50 ms is listed as it happens.
// Each stall is also split into the time the window thread waited for a CPU (a
// busy machine) and the rest (the window thread itself working or blocked).

#include "app/CPellamView.h"
#include "bench/common/DamagedContainer.h"
#include "bench/common/PictureContainer.h"
#include "engine/WorkArea.h"
#include "msgbox/MessageBoxScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include "controls/CXEditPrompt.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Nanoseconds this thread has spent waiting for a CPU (the kernel's run-queue
// wait), so a stall can be told apart from a machine that is busy elsewhere.
std::uint64_t RunQueueWaitNs()
{
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    unsigned long long onCpu = 0, waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &onCpu, &waiting);
    std::fclose(file);
    return read == 2 ? waiting : 0;
}

struct JobFigures
{
    double seconds = 0;
    double longestStallMs = 0;     // the longest time between two runs of the window's timer
    double longestStallAt = 0;     // seconds into the job at which it ended
    double longestStallWaitMs = 0; // of which the window thread waited for a CPU
    long stallsOver50 = 0;
    long ticks = 0;
    double commandMs = 0; // of which the command itself (on the window thread, before the worker starts)
    void Tick(qint64 from, qint64 to, double waitMs)
    {
        const double ms = (to - from) / 1e6;
        if (ms > 50) {
            ++stallsOver50;
            if (std::getenv("DECKMEND_BENCH_STALLS"))
                std::printf("  stall %.1f ms ending %.3f s into the job, %.1f ms of it waiting for a CPU\n", ms,
                            to / 1e9, waitMs);
        }
        if (ms > longestStallMs) {
            longestStallMs = ms;
            longestStallAt = to / 1e9;
            longestStallWaitMs = waitMs;
        }
    }
};

// Starts a job through start(), runs the window's loop until the view reports the
// job ended, and measures the gaps between the ticks of a 1 ms timer meanwhile.
JobFigures RunJob(CPellamView& view, const std::function<void()>& start)
{
    JobFigures figures;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    std::uint64_t lastWait = RunQueueWaitNs();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const std::uint64_t wait = RunQueueWaitNs();
        figures.Tick(lastTick, now, (wait - lastWait) / 1e6);
        lastTick = now;
        lastWait = wait;
        ++figures.ticks;
    });
    QEventLoop loop;
    QObject::connect(&view, &CPellamView::JobEnded, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start();
    start(); // the command itself runs on the window thread and counts as a stall too
    figures.commandMs = clock.nsecsElapsed() / 1e6;
    loop.exec();
    figures.seconds = clock.nsecsElapsed() / 1e9;
    figures.Tick(lastTick, clock.nsecsElapsed(), (RunQueueWaitNs() - lastWait) / 1e6);
    return figures;
}

double RunCli(const QStringList& args, int& exitCode)
{
    QElapsedTimer clock;
    clock.start();
    QProcess cli;
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cli.start(QStringLiteral(DECKMEND_CLI), args);
    cli.waitForFinished(-1);
    exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool pictures = argc >= 2 && std::string_view(argv[1]) == "--pictures";
    const int folderArgument = pictures ? 2 : 1;
    const bool own = argc <= folderArgument;
    fs::path folder;
    if (own) {
        std::string pattern = (fs::temp_directory_path() / "deckmend-bench-window-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 2;
        folder = pattern;
    } else {
        folder = argv[folderArgument];
        fs::create_directories(folder);
    }
    const std::string name = pictures ? "pictures-200.odp" : "damaged-200.odp";
    const fs::path file = folder / name;
    std::uint64_t storedBytes = 0, textBytes = 0;
    if (pictures)
        deckmend_bench::GeneratePictureContainer(file, storedBytes, textBytes);
    else
        deckmend_bench::GenerateDamagedContainer(file, storedBytes, textBytes, true);
    const double size = static_cast<double>(fs::file_size(file)) / (1 << 20);
    std::printf("input: %.0f MB generated damaged container; %ld cores\n", size, sysconf(_SC_NPROCESSORS_ONLN));

    ScriptedMessageBoxes boxes; // every box answered at once with its default button
    QMainWindow window;
    auto* view = new CPellamView(nullptr, &window, folder / "ImpTmp");
    window.setCentralWidget(view);
    window.resize(1100, 760);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();

    const QString input = QString::fromStdString(file.string());
    const fs::path windowOut = folder / "window-out";
    fs::create_directories(windowOut);
    // The repair three times, each followed by the command line's on the same file
    // (the machine is shared: the fastest of each counts).
    constexpr int kRounds = 3;
    JobFigures repair;
    repair.seconds = 1e9;
    double cliRepair = 1e9;
    int checkExit = 0;
    for (int round = 0; round < kRounds; ++round) {
        const JobFigures one = RunJob(*view, [&] {
            view->AcceptSelection({input});
            view->OnStartRepairJob();
        });
        repair.seconds = std::min(repair.seconds, one.seconds);
        if (one.longestStallMs > repair.longestStallMs) {
            repair.longestStallMs = one.longestStallMs;
            repair.longestStallAt = one.longestStallAt;
            repair.longestStallWaitMs = one.longestStallWaitMs;
        }
        repair.stallsOver50 += one.stallsOver50;
        repair.commandMs = std::max(repair.commandMs, one.commandMs);
        repair.ticks += one.ticks;
        cliRepair = std::min(cliRepair, RunCli({QStringLiteral("--quiet"), input}, checkExit));
    }
    const JobFigures save = RunJob(*view, [&] {
        view->Destination()->SetWindowText(QString::fromStdString(windowOut.string()));
        view->ExtractMedia()->setChecked(false);
        view->OnStartSaveJob();
    });
    const bool saved = fs::exists(windowOut / ("NOVRAK_" + name));
    std::printf("window repair (fastest of 3): %7.2f s  longest stall %6.1f ms at %.2f s (%.1f ms waiting for a CPU), "
                "%ld over 50 ms  (%ld timer runs)\n",
                repair.seconds, repair.longestStallMs, repair.longestStallAt, repair.longestStallWaitMs,
                repair.stallsOver50, repair.ticks);
    std::printf("window save:       %7.2f s  longest stall %6.1f ms at %.2f s (%.1f ms waiting for a CPU), "
                "%ld over 50 ms  (%ld timer runs)%s\n",
                save.seconds, save.longestStallMs, save.longestStallAt, save.longestStallWaitMs, save.stallsOver50,
                save.ticks, saved ? "" : "  NO CONTAINER WRITTEN");
    delete view;

    int outExit = 0;
    const double cliBoth = RunCli({QStringLiteral("--quiet"), QStringLiteral("--out"),
                                   QString::fromStdString((folder / "cli-out").string()), input},
                                  outExit);
    std::printf("deckmend-cli check (repair only, fastest of 3): %7.2f s  (exit %d)\n", cliRepair, checkExit);
    const bool cliSaved = fs::exists(folder / "cli-out" / ("NOVRAK_" + name));
    std::printf("deckmend-cli --out (repair+save): %7.2f s  (exit %d)%s\n", cliBoth, outExit,
                cliSaved ? "" : "  NO CONTAINER WRITTEN");
    std::printf("longest command on the window thread: repair %.1f ms (a new selection clears the last work area), "
                "save %.1f ms\n",
                repair.commandMs, save.commandMs);
    std::printf("longest stall: %.1f ms (goal: under 50 ms)\n", std::max(repair.longestStallMs, save.longestStallMs));
    std::printf("repair, window / cli:             %.2f (goal: at most 1.2)\n", repair.seconds / cliRepair);
    std::printf("repair+save, window / cli --out:  %.2f\n", (repair.seconds + save.seconds) / cliBoth);
    if (own)
        fs::remove_all(folder);
    return 0;
}
