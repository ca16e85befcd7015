// The progress line: bytes this process has read, as /proc counts them, against a phase's total.
#include "cli/ProgressLine.h"

#include <cstdio>
#include <fstream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The ticker redraws at most five times a second; only the destructor wakes it early, through the
// condition variable.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
constexpr int kBarWidth = 20;

// Bytes this process has read so far, reads at an offset included.
std::uint64_t BytesRead()
{
    // rchar counts every byte the process read through read-like calls, pipes and cached pages
    // included, so progress follows all reads, not the input alone; without /proc or an rchar line
    // this gives 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

std::string Megabytes(std::uint64_t bytes)
{
    char text[32];
    // One decimal place of decimal megabytes: 1,234,567 bytes gives "1.2".
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

int TerminalColumns()
{
    winsize size{};
    // Standard error without a size, or with 20 columns or fewer, gets 80, so the layout below
    // always has room to work with.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

} // namespace

ProgressLine::ProgressLine(bool shown)
    : m_shown(shown)
{
    if (m_shown)
        m_ticker = std::thread([this] { Ticker(); });
}

ProgressLine::~ProgressLine()
{
    if (m_ticker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopTicker = true;
        }
        m_tick.notify_all();
        m_ticker.join();
    }
    // Runs after the ticker has been joined, so a line it drew is erased and never drawn again.
    std::lock_guard lock(m_mutex);
    ClearLocked();
}

void ProgressLine::Start(const std::string& what, std::uint64_t total)
{
    if (!m_shown)
        return;
    std::lock_guard lock(m_mutex);
    m_active = true;
    m_what = what;
    m_total = total;
    // Bytes read before the phase are taken off later, so done counts only this phase's reads.
    m_base = BytesRead();
    m_start = std::chrono::steady_clock::now();
}

void ProgressLine::Stop()
{
    std::lock_guard lock(m_mutex);
    m_active = false;
    ClearLocked();
}

void ProgressLine::Ticker()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopTicker) {
        m_tick.wait_for(lock, kProgressInterval);
        if (!m_stopTicker && m_active)
            DrawLocked();
    }
}

// Never wider than the terminal: the bar goes first, then the name is cut.
void ProgressLine::DrawLocked()
{
    // Capped at the total: a phase that reads more than its total shows a full bar and no time
    // left instead of going past it.
    const std::uint64_t done = std::min(BytesRead() - m_base, m_total);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    std::string figures = "  " + Megabytes(done) + "/" + Megabytes(m_total) + " MB";
    // The time left extrapolates the rate so far: 10 MB of 40 MB in 5 s gives 5 × 30 / 10 = 15 s
    // left.
    if (done > 0 && m_total > done && seconds > 0.5) {
        const double left = seconds * static_cast<double>(m_total - done) / static_cast<double>(done);
        figures += "  ~" + std::to_string(static_cast<long>(left + 0.5)) + " s left";
    }
    const int columns = TerminalColumns() - 1;
    std::string bar;
    if (m_total > 0) {
        // 10 of 40 MB fills 20 × 10 / 40 = 5 marks and leaves 15 dots.
        const int filled = static_cast<int>(kBarWidth * done / m_total);
        bar = "  [" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
    }
    std::string name = m_what;
    // The bar is dropped first, when it would leave fewer than 10 columns for the name.
    if (columns - static_cast<int>(bar.size() + figures.size()) < 10)
        bar.clear();
    const int nameRoom = columns - static_cast<int>(bar.size() + figures.size());
    if (nameRoom <= 3) {
        name.clear();
    } else if (static_cast<int>(name.size()) > nameRoom) {
        // Cut at a character boundary.
        std::size_t cut = static_cast<std::size_t>(nameRoom - 3);
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut never splits a
        // character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut) + "...";
    }
    // Return to column 0 and erase to the end, so a shorter line leaves no tail of the last one.
    std::fprintf(stderr, "\r\033[K%s%s%s", name.c_str(), bar.c_str(), figures.c_str());
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressLine::ClearLocked()
{
    // Nothing is written when nothing was drawn, as when progress is not shown.
    if (m_drawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_drawn = false;
    }
}
