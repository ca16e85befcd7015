// Standard output of a run: lines that stop quietly when the reader goes away,
// and the job log as the window shows it (for --log), coloured on a terminal.
#pragma once

#include "cli/ProgressLine.h"
#include "engine/JobLog.h"

#include <string>
#include <string_view>

class TerminalOutput final : public IJobLog
{
public:
    TerminalOutput(ProgressLine& progress, bool colours, bool logShown)
        : m_progress(progress)
        , m_colours(colours)
        , m_logShown(logShown)
    {
    }

    // Prints one line, unless its reader has gone.
    void PrintLine(const std::string& line);
    // A job log line; printed only when the log is what standard output carries.
    void AppendLog(std::u16string_view text, ColorRef colour) override;

private:
    void Print(const std::string& text);

    ProgressLine& m_progress;
    bool m_colours;
    bool m_logShown;
    bool m_open = true;
};
