// Start-up of the window: from process start to the main window shown with the
// file dialog ready for input (the splash's display time is not waited for,
// it runs beside), and the memory of the idle window once the dialog is
// cancelled. Run under a display (xvfb-run) or offscreen.
#include "app/CMainFrame.h"
#include "app/CPellamApp.h"
#include "app/SingleInstanceGuard.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Milliseconds since the kernel started this process.
double MsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22 is the start time in clock ticks after boot
    const double startSeconds = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (now.tv_sec + now.tv_nsec / 1e9 - startSeconds) * 1000.0;
}

long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // A claim of its own, so that a running copy of the program does not stop the figures.
    SingleInstanceGuard guard("deckmend-bench-" + std::to_string(::getpid()));
    QApplication application(argc, argv);
    CPellamApp::SetUpApplication();
    CPellamApp app;
    double readyMs = -1;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        readyMs = MsSinceProcessStart();
        dialog->reject();
        // Let the window settle, then read the idle memory and close without asking.
        QTimer::singleShot(1000, [&] {
            std::printf("idle window: resident %ld KiB, peak resident %ld KiB\n", StatusKb("VmRSS:"),
                        StatusKb("VmHWM:"));
            QApplication::exit(0);
        });
    });
    poll.start();
    if (!app.InitInstance(guard, {}, true))
        return 1;
    const int result = QApplication::exec();
    std::printf("platform %s: process start to window shown with the file dialog ready: %.0f ms (goal < 1000 ms)\n",
                qPrintable(QApplication::platformName()), readyMs);
    return result;
}
