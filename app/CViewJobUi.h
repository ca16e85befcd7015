// The view's side of the job interface. A worker's call is carried over to the
// window thread and has taken effect before the worker goes on; on the window
// thread itself a call acts directly.
#pragma once

#include "jobs/JobUi.h"

class CPellamView;

class CViewJobUi : public IJobUi
{
public:
    explicit CViewJobUi(CPellamView& view)
        : m_view(view)
    {
    }

    int FileCount() override;
    std::u16string FilePath(int row) override;
    int RepairedMark(int row) override;
    void SetRow(int row, const FileRow& shown) override;
    void SetRepairedMark(int row, int value) override;

    void ClearLog() override;
    void AppendLog(std::u16string_view text, ColorRef colour) override;
    void AppendLines(const std::vector<LogLine>& lines) override;
    void SetHint(std::u16string_view text, const std::vector<HintRange>& boldRanges) override;

    void ShowProgressRows(bool fileRowShown, bool totalRowShown) override;
    void RestartEstimate(ProgressBar bar) override;
    void SetProgressRange(ProgressBar bar, int minimum, int maximum) override;
    void SetProgressPos(ProgressBar bar, int position) override;

    void EnableControl(JobControl control, bool on) override;
    void ShowControl(JobControl control, bool on) override;
    void SetMenuFlag(MenuFlag flag, bool on) override;
    void SetPreviewState(int code) override;

    DestinationText ReadDestination() override;
    bool ReadMediaSwitch() override;

    int Message(std::u16string_view text, unsigned style) override;
    void CompletionNotice(std::u16string_view text, unsigned style) override;
    void JobFinished() override;

private:
    CPellamView& m_view;
};
