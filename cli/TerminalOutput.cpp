// Printing lines and log lines on standard output.
#include "cli/TerminalOutput.h"

#include "platform/Text.h"

#include <cstdio>

namespace {

constexpr const char* kGreen = "\033[32m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kReset = "\033[0m";

} // namespace

void TerminalOutput::Print(const std::string& text)
{
    if (!m_open)
        return;
    m_progress.Around([&] {
        std::fputs(text.c_str(), stdout);
        // A reader that went away (the end of "| head") ends the printing, never the job.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            m_open = false;
    });
}

void TerminalOutput::PrintLine(const std::string& line)
{
    Print(line + "\n");
}

void TerminalOutput::AppendLog(std::u16string_view text, ColorRef colour)
{
    if (!m_logShown)
        return;
    // Log texts end their lines with "\r\n"; a terminal wants "\n".
    std::string line;
    for (const char c : platform::ToUtf8(text)) {
        if (c != '\r')
            line += c;
    }
    if (m_colours && colour != kLogBlack) {
        // The colour ends before the line break, so the next line starts plain.
        const bool ended = !line.empty() && line.back() == '\n';
        if (ended)
            line.pop_back();
        line = std::string(colour == kLogGreen ? kGreen : kRed) + line + kReset + (ended ? "\n" : "");
    }
    Print(line);
}
