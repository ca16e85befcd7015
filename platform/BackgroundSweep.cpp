// The housekeeping thread: one bounded sweep of the leftovers, then the trees
// this process discards, until it is stopped.
#include "platform/BackgroundSweep.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The idle I/O class of the kernel's I/O priorities, for the calling thread.
constexpr int kIoPriorityWhoProcess = 1;
constexpr int kIoPriorityClassIdle = 3;
constexpr int kIoPriorityClassShift = 13;
constexpr std::size_t kStackBytes = std::size_t{512} << 10;

} // namespace

void LowerThreadPriority() noexcept
{
    sched_param none = {};
    (void)::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
    (void)::syscall(SYS_ioprio_set, kIoPriorityWhoProcess, 0, kIoPriorityClassIdle << kIoPriorityClassShift);
}

BackgroundSweep::~BackgroundSweep()
{
    Stop();
}

void BackgroundSweep::Start(Plan plan)
{
    Stop();
    std::lock_guard lock(m_mutex);
    m_plan = std::move(plan);
    m_end = std::chrono::steady_clock::now() + m_plan.longest;
    m_stop.store(false);
    m_sweepDue = true;
    m_swept = false;
    m_tally = {};
    Launch();
}

void BackgroundSweep::Discard(std::filesystem::path tree)
{
    std::lock_guard lock(m_mutex);
    m_discarded.push_back(std::move(tree));
    if (!m_running && !m_stop.load())
        Launch();
}

void BackgroundSweep::Launch()
{
    // A thread that has ended is joined before another one starts; it set
    // m_running under the mutex as its last step.
    if (m_launched)
        (void)::pthread_join(m_thread, nullptr);
    m_launched = false;
    // A small stack: the walk keeps its state on the heap. A thread's default
    // stack would count eight megabytes against a run's address space.
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return;
    (void)::pthread_attr_setstacksize(&attributes, kStackBytes);
    const auto body = [](void* self) -> void* {
        static_cast<BackgroundSweep*>(self)->Run();
        return nullptr;
    };
    m_launched = ::pthread_create(&m_thread, &attributes, body, this) == 0;
    m_running = m_launched;
    (void)::pthread_attr_destroy(&attributes);
    // Without a thread the leftovers wait for a later run.
}

void BackgroundSweep::Run()
{
    LowerThreadPriority();
    std::unique_lock lock(m_mutex);
    if (m_sweepDue) {
        m_sweepDue = false;
        lock.unlock();
        const SweepLimit limit{m_end, &m_stop};
        const SweepTally swept = SweepLeftovers(m_plan.folder, m_plan.kinds, m_plan.minimumAgeSeconds, limit);
        const bool whole = !limit.Reached();
        lock.lock();
        m_tally += swept;
        m_swept = whole;
    }
    while (!m_stop.load() && !m_discarded.empty()) {
        const std::filesystem::path tree = std::move(m_discarded.back());
        m_discarded.pop_back();
        lock.unlock();
        std::size_t removed = 0;
        (void)RemoveTreeWithin(tree, SweepLimit{std::chrono::steady_clock::time_point::max(), &m_stop}, removed);
        lock.lock();
    }
    m_running = false;
}

void BackgroundSweep::Stop()
{
    m_stop.store(true);
    bool launched = false;
    pthread_t thread{};
    {
        std::lock_guard lock(m_mutex);
        std::swap(launched, m_launched);
        thread = m_thread;
    }
    // Joined without the mutex, which the thread takes once more on its way out.
    if (launched)
        (void)::pthread_join(thread, nullptr);
    std::lock_guard lock(m_mutex);
    m_running = false;
}

SweepTally BackgroundSweep::Finish(std::chrono::milliseconds grace)
{
    Stop();
    SweepTally tally = m_tally;
    if (m_plan.folder.empty() || grace.count() <= 0 || (m_swept && tally.left == 0))
        return tally;
    const SweepTally more = SweepLeftovers(m_plan.folder, m_plan.kinds, m_plan.minimumAgeSeconds,
                                           SweepLimit{std::chrono::steady_clock::now() + grace, nullptr});
    tally.cleared += more.cleared;
    tally.entries += more.entries;
    tally.left = more.left;
    return tally;
}

} // namespace platform
