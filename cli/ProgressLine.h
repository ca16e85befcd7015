// The one-line progress display on standard error: what is done to which file,
// a bar, bytes done of the total and the time left, redrawn by a ticker thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class ProgressLine
{
public:
    // Draws nothing unless shown (standard error is a terminal and progress is wanted).
    explicit ProgressLine(bool shown);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether the line is drawn at all: a total that costs work to know is
    // worth finding only then.
    bool Shown() const { return m_shown; }
    // A new phase: "repairing talk.odp" over total bytes read from now on.
    void Start(const std::string& what, std::uint64_t total);
    // No phase: the line is cleared.
    void Stop();
    // Runs print (which writes to a terminal) with the line cleared first, so
    // that the two never mix.
    template <class Print>
    void Around(Print&& print)
    {
        std::lock_guard lock(m_mutex);
        ClearLocked();
        print();
    }

private:
    void Ticker();
    void DrawLocked();
    void ClearLocked();

    bool m_shown;
    std::mutex m_mutex;
    bool m_active = false;
    std::string m_what;
    std::uint64_t m_total = 0;
    std::uint64_t m_base = 0;
    std::chrono::steady_clock::time_point m_start;
    bool m_drawn = false;
    bool m_stopTicker = false;
    std::condition_variable m_tick;
    std::thread m_ticker;
};
