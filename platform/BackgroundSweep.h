// Housekeeping that never keeps a user waiting: the leftovers of killed runs are
// removed on a thread of their own at the idle CPU and I/O priority, while the
// user's job goes on, and the job never waits for it. Each run spends a bounded
// time on it; a leftover too large for one run is finished by later ones.
#pragma once

#include "platform/StaleTemporaries.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace platform {

class BackgroundSweep
{
public:
    struct Plan
    {
        std::filesystem::path folder; // where the leftovers lie
        std::vector<LeftoverKind> kinds;
        long minimumAgeSeconds = 10;
        // The most the thread spends on it in one run, however long the job.
        std::chrono::milliseconds longest{30'000};
    };

    BackgroundSweep() = default;
    BackgroundSweep(const BackgroundSweep&) = delete;
    BackgroundSweep& operator=(const BackgroundSweep&) = delete;
    // Stops the thread, leaving what it has not removed yet.
    ~BackgroundSweep();

    // Starts the thread, which sweeps the plan's leftovers once and then ends
    // (or goes on with the trees discarded meanwhile).
    void Start(Plan plan);
    // A tree of this process's own to remove as well (a work root set aside),
    // on the thread, which is started again when it has ended. What a stop cuts
    // off is removed by the first sweep that finds this process gone.
    void Discard(std::filesystem::path tree);
    // Stops the thread and then, for at most grace and on the caller's thread at
    // its own priority, goes on with the leftovers the thread had to leave. The
    // tally of both; its left counts what remains for later runs.
    SweepTally Finish(std::chrono::milliseconds grace);

private:
    void Run();
    // Starts the thread; the mutex is held.
    void Launch();
    void Stop();

    Plan m_plan;
    std::chrono::steady_clock::time_point m_end;
    std::mutex m_mutex;
    std::vector<std::filesystem::path> m_discarded;
    std::atomic<bool> m_stop{false};
    bool m_sweepDue = false; // the plan's folder is still to be swept by the thread
    bool m_swept = false;    // the thread has been through the plan's folder once
    bool m_running = false;  // the thread is at work; it ends once it has nothing left to do
    bool m_launched = false; // a thread was started and not yet joined
    pthread_t m_thread{};
    SweepTally m_tally;
};

// Puts the calling thread at the idle CPU and I/O priority; what a system does
// not allow is skipped.
void LowerThreadPriority() noexcept;

} // namespace platform
