// A job interface that records every call in order, for checking what the job
// procedures ask of the window: each call is one blocking trip to the window
// thread. Controls, flags, images, notices, styles and colours are recorded by
// name. The file list is given by the test.
#pragma once

#include "jobs/JobUi.h"
#include "platform/Text.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Each override first appends one text line to calls and only then acts on the test's state. The
// fields below are the state the test reads afterwards or sets beforehand to script the window's
// answers.
class RecordingJobUi : public IJobUi
{
public:
    // One list row. SetRow and SetRepairedMark change its image and mark; its path stays as the
    // constructor made it.
    struct Row
    {
        std::u16string path;
        int image = RowImagePlain;
        int mark = 0;
    };

    // Each path becomes a row with a plain image and mark 0. With no paths, FileCount reports 0
    // and the job runs over an empty list.
    explicit RecordingJobUi(std::vector<std::string> paths = {})
    {
        for (const auto& p : paths)
            rows.push_back(Row{platform::FromUtf8(p)});
    }

    std::vector<Row> rows;
    // Each entry is the call's name followed by its arguments, separated by spaces. AppendLines
    // records one entry, with each of its lines after "\n  ".
    std::vector<std::string> calls; // every call, in order
    // ClearLog empties this and logColours together, so index i of both always refers to the same
    // line.
    std::vector<std::string> log;   // the log lines' texts
    std::vector<ColorRef> logColours;
    std::vector<std::string> messages; // texts of Message calls
    // Every Message call returns this answer, so a test sets it before the job asks, e.g.
    // kAnswerYes to accept a stop.
    int messageAnswer = kAnswerOk;
    std::u16string destination;
    bool destinationPrompt = false;
    bool mediaSwitch = false;
    // ClearLog leaves this untouched, so it keeps growing across repeated runs over the same
    // object.
    std::vector<std::string> outcomes; // the descriptions SetRow gave, in order
    // Only the style is kept here; the notice's text goes to calls alone.
    std::vector<unsigned> noticeStyles;
    // Called after each log line is recorded, e.g. to press Stop at a given line.
    std::function<void(const std::string&)> onLog;
    // Called when the preview is set to a notice.
    std::function<void()> onPreview;

    // Returns the log lines that start with prefix, with the prefix removed, in log order. For
    // example, prefix "a.odp" and line "a.odp file is open....\r\n" give " file is open....\r\n".
    // Only log is searched, so lines cleared by ClearLog are not found.
    std::vector<std::string> LogFor(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0)
                lines.push_back(l.substr(prefix.size()));
        return lines;
    }

    // The comma operator records the call first and then returns the row count.
    int FileCount() override { return Record("FileCount"), static_cast<int>(rows.size()); }
    std::u16string FilePath(int row) override
    {
        Record("FilePath " + std::to_string(row));
        // at() throws std::out_of_range for a row outside the list, so a bad index fails the test
        // instead of reading past the vector.
        return rows.at(static_cast<std::size_t>(row)).path;
    }
    int RepairedMark(int row) override
    {
        Record("RepairedMark " + std::to_string(row));
        return rows.at(static_cast<std::size_t>(row)).mark;
    }
    void SetRow(int row, const FileRow& shown) override
    {
        const std::string description = platform::ToUtf8(shown.description);
        // Gives entries such as "SetRow 0 repaired mark 1 repaired": image name, mark, then the
        // description as UTF-8.
        Record("SetRow " + std::to_string(row) + " " + ImageName(shown.image) + " mark " + std::to_string(shown.mark) +
               " " + description);
        Row& target = rows.at(static_cast<std::size_t>(row));
        target.image = shown.image;
        target.mark = shown.mark;
        // The description is stored only here, in the order the rows are set, not in the row
        // itself.
        outcomes.push_back(description);
    }
    void SetRepairedMark(int row, int value) override
    {
        Record("SetRepairedMark " + std::to_string(row) + " " + std::to_string(value));
        rows.at(static_cast<std::size_t>(row)).mark = value;
    }
    void ClearLog() override
    {
        Record("ClearLog");
        log.clear();
        logColours.clear();
    }
    void AppendLog(std::u16string_view text, ColorRef colour) override
    {
        Record("AppendLog " + Line(text, colour));
        // Keep runs after Record, so an onLog callback already finds this call at the end of
        // calls.
        Keep(text, colour);
    }
    // One call: its lines are recorded in it, one after another.
    void AppendLines(const std::vector<LogLine>& lines) override
    {
        std::string call = "AppendLines";
        for (const LogLine& line : lines)
            call += "\n  " + Line(line.text, line.colour);
        // The whole call is recorded before any line is kept, so onLog fires once per line, and
        // only after the single call entry exists.
        Record(call);
        for (const LogLine& line : lines)
            Keep(line.text, line.colour);
    }
    void SetHint(std::u16string_view text, const std::vector<HintRange>& ranges) override
    {
        std::string r;
        // Each range is written as " from-to", e.g. " 19-30".
        for (const auto& range : ranges)
            r += " " + std::to_string(range.from) + "-" + std::to_string(range.to);
        Record("SetHint " + platform::ToUtf8(text) + r);
    }
    void ShowProgressRows(bool file, bool total) override
    {
        // Both flags become digits with no space between them, e.g. "ShowProgressRows 11" or
        // "ShowProgressRows 00".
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
        Record("EnableControl " + ControlName(control) + (on ? " on" : " off"));
    }
    void ShowControl(JobControl control, bool on) override
    {
        Record("ShowControl " + ControlName(control) + (on ? " on" : " off"));
    }
    void SetMenuFlag(MenuFlag flag, bool on) override
    {
        Record("SetMenuFlag " + FlagName(flag) + (on ? " on" : " off"));
    }
    void SetPreviewState(int code) override
    {
        Record("SetPreviewState " + PreviewName(code));
        // Runs after the call is recorded, so a callback sees the preview state already in calls.
        if (onPreview)
            onPreview();
    }
    DestinationText ReadDestination() override
    {
        Record("ReadDestination");
        return DestinationText{destination, destinationPrompt};
    }
    bool ReadMediaSwitch() override { return Record("ReadMediaSwitch"), mediaSwitch; }
    int Message(std::u16string_view text, unsigned style) override
    {
        Record("Message " + platform::ToUtf8(text) + " " + StyleName(style));
        messages.push_back(platform::ToUtf8(text));
        // The text is recorded both in calls, with its style name, and in messages, without it.
        return messageAnswer;
    }
    void CompletionNotice(std::u16string_view text, unsigned style) override
    {
        Record("CompletionNotice " + platform::ToUtf8(text));
        noticeStyles.push_back(style);
    }
    void JobFinished() override { Record("JobFinished"); }

private:
    // Every bar other than File is named "total".
    static std::string Bar(ProgressBar bar) { return bar == ProgressBar::File ? "file" : "total"; }
    static std::string ControlName(JobControl control)
    {
        switch (control) {
        case JobControl::SelectFiles: return "SelectFiles";
        case JobControl::RemoveFiles: return "RemoveFiles";
        case JobControl::RepairFiles: return "RepairFiles";
        case JobControl::Stop: return "Stop";
        case JobControl::Browse: return "Browse";
        case JobControl::Save: return "Save";
        case JobControl::ExtractMedia: return "ExtractMedia";
        case JobControl::DestinationEdit: return "DestinationEdit";
        }
        // An unlisted control is named "?" rather than by its number.
        return "?";
    }
    static std::string FlagName(MenuFlag flag)
    {
        switch (flag) {
        case MenuFlag::SelectAllowed: return "SelectAllowed";
        case MenuFlag::RepairAllowed: return "RepairAllowed";
        case MenuFlag::SaveAllowed: return "SaveAllowed";
        }
        return "?";
    }
    static std::string ImageName(int image)
    {
        switch (image) {
        case RowImageNotRepaired: return "not-repaired";
        case RowImageRepaired: return "repaired";
        case RowImagePlain: return "plain";
        }
        // Unlisted images are shown by their number, so an unexpected value still appears in a
        // failing call.
        return std::to_string(image);
    }
    static std::string PreviewName(int code)
    {
        switch (code) {
        case kPreviewRepairing: return "repairing";
        case kPreviewSelectFile: return "select-file";
        case kPreviewBlank: return "blank";
        }
        return std::to_string(code);
    }
    static std::string StyleName(unsigned style)
    {
        switch (style) {
        case kStyleInfoOk: return "info";
        case kStyleWarningOk: return "warning";
        case kStyleQuestionYesNo: return "question";
        }
        return std::to_string(style);
    }
    static std::string ColourName(ColorRef colour)
    {
        switch (colour) {
        case kLogBlack: return "black";
        case kLogGreen: return "green";
        case kLogRed: return "red";
        }
        return std::to_string(colour);
    }
    static std::string Line(std::u16string_view text, ColorRef colour)
    {
        return platform::ToUtf8(text) + " " + ColourName(colour);
    }
    // Keeps log and logColours the same length. onLog sees the line only after it is already
    // stored in log.
    void Keep(std::u16string_view text, ColorRef colour)
    {
        const std::string line = platform::ToUtf8(text);
        log.push_back(line);
        logColours.push_back(colour);
        if (onLog)
            onLog(line);
    }
    void Record(std::string call) { calls.push_back(std::move(call)); }
};
