// A job interface that records every call in order, for checking what the
// engine asks of the window. The file list is given by the test.
#pragma once

#include "engine/JobUi.h"
#include "platform/Text.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Stands in for the job window in tests. Each override appends one text line to `calls` through
// Record, naming the call and its arguments in order, so a test can compare the whole sequence
// against an expected list. Calls that change rows or the log also update `rows`, `log` and
// `logColours`, which tests read afterwards. Calls that ask for something return values the test
// set beforehand: `messageAnswer`, `destination`, `destinationPrompt` and `mediaSwitch`. `onLog`
// runs inside AppendLog, so a test can act at a chosen point while the job is still running.
class RecordingJobUi : public IJobUi
{
public:
    // One list row. FilePath reads `path`, SetFileRow sets `image`, and RepairedMark reads `mark`.
    struct Row
    {
        std::u16string path;
        int image = RowImagePlain;
        // Only SetRepairedMark sets this; SetFileRow puts it back to 0.
        int mark = 0;
    };

    // Each UTF-8 path becomes a row with the default image and mark. With no paths the list is
    // empty and FileCount returns 0.
    explicit RecordingJobUi(std::vector<std::string> paths = {})
    {
        for (const auto& p : paths)
            rows.push_back(Row{platform::FromUtf8(p)});
    }

    std::vector<Row> rows;
    // Each entry is the call's name followed by its arguments, separated by spaces, e.g.
    // "SetProgressPos file 2".
    std::vector<std::string> calls; // every call, in order
    std::vector<std::string> log;   // the log lines' texts
    // Parallel to `log`: entry i is the colour of log[i]. ClearLog empties both together, so the
    // indexes stay aligned.
    std::vector<ColorRef> logColours;
    std::vector<std::string> messages; // texts of Message calls
    // Every Message call returns this, whatever its text.
    int messageAnswer = kAnswerOk;
    std::u16string destination;
    bool destinationPrompt = false;
    bool mediaSwitch = false;
    std::vector<std::string> outcomes; // SetRowOutcome texts, in order
    std::vector<unsigned> noticeStyles;
    // Called after each log line is recorded, e.g. to press Stop at a given line.
    std::function<void(const std::string&)> onLog;

    // Keeps only the log lines that start with prefix, with the prefix cut off. For example,
    // prefix "a.odp" turns "a.odp file is open....\r\n" into " file is open....\r\n".
    // rfind(prefix, 0) == 0 tests whether the line starts with prefix.
    std::vector<std::string> LogFor(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0)
                lines.push_back(l.substr(prefix.size()));
        return lines;
    }

    // The comma operator records the call first, then returns the row count.
    int FileCount() override { return Record("FileCount"), static_cast<int>(rows.size()); }
    std::u16string FilePath(int row) override
    {
        Record("FilePath " + std::to_string(row));
        // at() throws for a row outside the list, so a row index past FileCount fails the test.
        return rows.at(static_cast<std::size_t>(row)).path;
    }
    int RepairedMark(int row) override
    {
        Record("RepairedMark " + std::to_string(row));
        return rows.at(static_cast<std::size_t>(row)).mark;
    }
    void SetFileRow(int row, int image) override
    {
        Record("SetFileRow " + std::to_string(row) + " " + std::to_string(image));
        rows.at(static_cast<std::size_t>(row)).image = image;
        // Setting a row's image also clears its mark.
        rows.at(static_cast<std::size_t>(row)).mark = 0;
    }
    void SetRepairedMark(int row, int value) override
    {
        Record("SetRepairedMark " + std::to_string(row) + " " + std::to_string(value));
        rows.at(static_cast<std::size_t>(row)).mark = value;
    }
    void SetRowOutcome(int row, std::u16string_view outcome) override
    {
        Record("SetRowOutcome " + std::to_string(row) + " " + platform::ToUtf8(outcome));
        outcomes.push_back(platform::ToUtf8(outcome));
    }
    void ClearLog() override
    {
        Record("ClearLog");
        log.clear();
        logColours.clear();
    }
    void AppendLog(std::u16string_view text, ColorRef colour) override
    {
        const std::string line = platform::ToUtf8(text);
        Record("AppendLog " + line + " " + std::to_string(colour));
        log.push_back(line);
        logColours.push_back(colour);
        // Runs after the line is already in `log` and its call is recorded, so the callback sees
        // the line in place.
        if (onLog)
            onLog(line);
    }
    void SetHint(std::u16string_view text, const std::vector<HintRange>& ranges) override
    {
        std::string r;
        // Each range is appended as " from-to", giving recorded lines such as "SetHint ... 19-30".
        for (const auto& range : ranges)
            r += " " + std::to_string(range.from) + "-" + std::to_string(range.to);
        Record("SetHint " + platform::ToUtf8(text) + r);
    }
    void ShowProgressRows(bool file, bool total) override
    {
        // The two flags are written as adjacent digits with no space, e.g. "ShowProgressRows 10".
        Record(std::string("ShowProgressRows ") + (file ? "1" : "0") + (total ? "1" : "0"));
    }
    void RestartEstimate(ProgressBar bar) override { Record("RestartEstimate " + Bar(bar)); }
    void SetProgressRange(ProgressBar bar, int minimum, int maximum) override
    {
        Record("SetProgressRange " + Bar(bar) + " " + std::to_string(minimum) + " " + std::to_string(maximum));
    }
    void SetProgressPos(ProgressBar bar, int position) override
    {
        Record("SetProgressPos " + Bar(bar) + " " + std::to_string(position));
    }
    void EnableControl(JobControl control, bool on) override
    {
        // The control is recorded as its enum's integer value, so expected strings depend on how
        // the enum is numbered.
        Record("EnableControl " + std::to_string(static_cast<int>(control)) + (on ? " 1" : " 0"));
    }
    void ShowControl(JobControl control, bool on) override
    {
        Record("ShowControl " + std::to_string(static_cast<int>(control)) + (on ? " 1" : " 0"));
    }
    void SetMenuFlag(MenuFlag flag, bool on) override
    {
        Record("SetMenuFlag " + std::to_string(static_cast<int>(flag)) + (on ? " 1" : " 0"));
    }
    void SetPreviewState(int code) override { Record("SetPreviewState " + std::to_string(code)); }
    DestinationText ReadDestination() override
    {
        Record("ReadDestination");
        return DestinationText{destination, destinationPrompt};
    }
    bool ReadMediaSwitch() override { return Record("ReadMediaSwitch"), mediaSwitch; }
    int Message(std::u16string_view text, unsigned style) override
    {
        Record("Message " + platform::ToUtf8(text) + " " + std::to_string(style));
        messages.push_back(platform::ToUtf8(text));
        return messageAnswer;
    }
    void CompletionNotice(std::u16string_view text, unsigned style) override
    {
        Record("CompletionNotice " + platform::ToUtf8(text));
        // Only the text goes into `calls`; the style is kept in `noticeStyles`.
        noticeStyles.push_back(style);
    }
    void JobFinished() override { Record("JobFinished"); }

private:
    // Any bar other than File is recorded as "total".
    static std::string Bar(ProgressBar bar) { return bar == ProgressBar::File ? "file" : "total"; }
    void Record(std::string call) { calls.push_back(std::move(call)); }
};
