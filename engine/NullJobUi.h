// A job interface with no window: a fixed file list and nothing shown. For runs
// that only want the engine's work (benchmarks, fuzzing).
#pragma once

#include "engine/JobUi.h"

#include <string>
#include <vector>

// Keeps only the file list and one repaired mark per row. Every display call does nothing, the
// destination reads as empty, the media switch reads as off, and every message is answered
// kAnswerOk.
class NullJobUi : public JobUiWithEntryTable
{
public:
    explicit NullJobUi(std::vector<std::u16string> files = {})
        : m_files(std::move(files))
        , m_marks(m_files.size())
    {
    }

    int FileCount() override { return static_cast<int>(m_files.size()); }
    // at() throws std::out_of_range for a row outside 0 to FileCount() - 1; a negative row turns
    // into a huge size_t and throws as well.
    std::u16string FilePath(int row) override { return m_files.at(static_cast<std::size_t>(row)); }
    int RepairedMark(int row) override { return m_marks.at(static_cast<std::size_t>(row)); }
    // The second argument is ignored; setting a row only resets its mark to 0.
    void SetFileRow(int row, int) override { m_marks.at(static_cast<std::size_t>(row)) = 0; }
    void SetRepairedMark(int row, int value) override { m_marks.at(static_cast<std::size_t>(row)) = value; }
    void ClearLog() override {}
    void AppendLog(std::u16string_view, ColorRef) override {}
    void SetHint(std::u16string_view, const std::vector<HintRange>&) override {}
    void ShowProgressRows(bool, bool) override {}
    void RestartEstimate(ProgressBar) override {}
    void SetProgressRange(ProgressBar, int, int) override {}
    void SetProgressPos(ProgressBar, int) override {}
    void EnableControl(JobControl, bool) override {}
    void ShowControl(JobControl, bool) override {}
    void SetMenuFlag(MenuFlag, bool) override {}
    void SetPreviewState(int) override {}
    DestinationText ReadDestination() override { return {}; }
    bool ReadMediaSwitch() override { return false; }
    int Message(std::u16string_view, unsigned) override { return kAnswerOk; }
    void CompletionNotice(std::u16string_view) override {}

private:
    std::vector<std::u16string> m_files;
    std::vector<int> m_marks;
};
