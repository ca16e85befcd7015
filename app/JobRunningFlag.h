// The job-running flag: set when a job starts, cleared when it ends or when the
// user confirms Stop. The main frame owns it and hands it to its view; the
// worker reads it without a lock.
#pragma once

#include <atomic>

class JobRunningFlag
{
public:
    std::atomic<bool>& Flag() { return m_running; }
    bool IsSet() const { return m_running.load(); }

private:
    std::atomic<bool> m_running{false};
};
