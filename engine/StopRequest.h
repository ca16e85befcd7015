// The small interfaces a salvage or a save is driven through: whether to stop,
// how far it has come, and whether the disk has room.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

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

// How far the salvage of one file has come, told on the thread that salvages:
// the input is open; the scan is over; extraction has count rows in all, of
// which done are finished. Each step is told only when it happens.
class ISalvageProgress
{
public:
    virtual ~ISalvageProgress() = default;
    virtual void InputOpened() {}
    virtual void ScanFinished() {}
    virtual void EntriesStarted(std::size_t /*count*/) {}
    virtual void EntriesDone(std::size_t /*done*/) {}
};

class NoProgress final : public ISalvageProgress
{
};

// The free-space test extraction makes before and while writing: 0 when `more`
// bytes can be written to the file system of fd, ENOSPC when they would go below
// the reserve, another errno value when it cannot be asked. An empty one is the
// file system's own (platform::CheckFreeSpace); a test gives its own disk.
using FreeSpaceCheck = std::function<int(int fd, std::uint64_t more)>;
