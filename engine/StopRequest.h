// The small interfaces a salvage or a save is driven through: whether to stop,
// and how far it has come.
#pragma once

#include <atomic>
#include <cstddef>

class IStopRequest
{
public:
    virtual ~IStopRequest() = default;
    [[nodiscard]] virtual bool StopRequested() const = 0;
};

// A job-running flag as a stop request: a cleared flag asks to stop.
class RunningFlagStop final : public IStopRequest
{
public:
    explicit RunningFlagStop(const std::atomic<bool>& running)
        : m_running(running)
    {
    }
    bool StopRequested() const override { return !m_running.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>& m_running;
};

// Never asks to stop.
class NeverStop final : public IStopRequest
{
public:
    bool StopRequested() const override { return false; }
};

// How far the extraction of one file has come: count rows in all, done of them
// finished. Called on the thread that salvages.
class ISalvageProgress
{
public:
    virtual ~ISalvageProgress() = default;
    virtual void EntriesStarted(std::size_t count) = 0;
    virtual void EntriesDone(std::size_t done) = 0;
};

class NoProgress final : public ISalvageProgress
{
public:
    void EntriesStarted(std::size_t) override {}
    void EntriesDone(std::size_t) override {}
};
