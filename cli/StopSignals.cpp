// The stop handlers. Everything a handler touches is lock-free and
// async-signal-safe: atomics, alarm, unlink and _exit.
#include "cli/StopSignals.h"

#include "platform/TemporaryFiles.h"

#include <csignal>
#include <unistd.h>

namespace {

std::atomic<bool>* g_jobRunning = nullptr;
std::atomic<int> g_stopSignal{0};
std::atomic<bool> g_overdue{false};
std::atomic<bool> g_reporting{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// What the phases still running after a stop may take to wind down.
constexpr unsigned kWindDownSeconds = 1;

extern "C" void OnStopSignal(int signal)
{
    int none = 0;
    if (g_stopSignal.compare_exchange_strong(none, signal)) {
        g_jobRunning->store(false);
        ::alarm(kWindDownSeconds);
        return;
    }
    // A second signal: the user will not wait for the job to wind down. A
    // report being written is ended instead, once, so it stays whole.
    if (g_reporting.load() && !g_overdue.exchange(true))
        return;
    platform::RemoveRegisteredTemporaries();
    ::_exit(ExitStatusOfSignal(signal));
}

extern "C" void OnWindDownOver(int)
{
    g_overdue.store(true);
}

void Install(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // Restarted calls keep a stop from failing a write or a wait half way.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int blocked : kStopSignals)
        sigaddset(&action.sa_mask, blocked);
    sigaddset(&action.sa_mask, SIGALRM);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void InstallStopSignals(std::atomic<bool>& jobRunning)
{
    g_jobRunning = &jobRunning;
    for (const int signal : kStopSignals)
        Install(signal, OnStopSignal);
    Install(SIGALRM, OnWindDownOver);

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal()
{
    return g_stopSignal.load();
}

const std::atomic<bool>& StopOverdue()
{
    return g_overdue;
}

void ReportWritingBegins()
{
    g_reporting.store(true);
}

void ReportWritingEnds()
{
    g_reporting.store(false);
}

int ExitStatusOfSignal(int signal)
{
    return 128 + signal;
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return "signal";
}
