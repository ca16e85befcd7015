// The stop handlers. Everything a handler touches is lock-free and
// async-signal-safe: two atomics, unlink and _exit.
#include "cli/StopSignals.h"

#include "platform/TemporaryFiles.h"

#include <csignal>
#include <unistd.h>

namespace {

std::atomic<bool>* g_jobRunning = nullptr;
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int signal)
{
    int none = 0;
    if (g_stopSignal.compare_exchange_strong(none, signal)) {
        g_jobRunning->store(false);
        return;
    }
    // A second signal: the user will not wait for the job to wind down.
    platform::RemoveRegisteredTemporaries();
    ::_exit(ExitStatusOfSignal(signal));
}

} // namespace

void InstallStopSignals(std::atomic<bool>& jobRunning)
{
    g_jobRunning = &jobRunning;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // Restarted calls keep a stop from failing a write or a wait half way.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kStopSignals)
        ::sigaction(signal, &action, nullptr);

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal()
{
    return g_stopSignal.load();
}

int ExitStatusOfSignal(int signal)
{
    return 128 + signal;
}
