// Each operation runs on the window thread through a blocking queued call, so
// the user sees the effects in the engine's order. Messages block only the worker.
#include "app/CViewJobUi.h"

#include "app/CEstProgressCtrl.h"
#include "app/CPellamView.h"
#include "app/PathText.h"
#include "app/RowImages.h"
#include "controls/CVeskListCtrl.h"
#include "controls/CXEditPrompt.h"
#include "msgbox/WorkerMessageBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QThread>

namespace {

// Passes the view's length explicitly, so the text does not need a terminating null.
QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// QString and std::u16string both hold 16-bit code units, so the units are copied as they are and
// only the pointer type changes.
std::u16string ToU16(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// Runs work on the view's thread and returns its result once it has run.
template <typename Work>
auto OnWindow(CPellamView& view, Work&& work) -> decltype(work())
{
    // On the view's own thread the work runs directly, because a blocking queued call into its own
    // thread would deadlock.
    if (QThread::currentThread() == view.thread())
        return work();
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(&view, std::forward<Work>(work), Qt::BlockingQueuedConnection);
    } else {
        // Result must be default-constructible; capturing it by reference is sound because the
        // blocking call returns only after the lambda has run.
        Result result{};
        QMetaObject::invokeMethod(
            &view, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

CEstProgressCtrl* BarOf(CPellamView& view, ProgressBar bar)
{
    return bar == ProgressBar::File ? view.FileProgress() : view.TotalProgress();
}

} // namespace

int CViewJobUi::FileCount()
{
    return OnWindow(m_view, [this] { return m_view.FileList()->rowCount(); });
}

std::u16string CViewJobUi::FilePath(int row)
{
    return OnWindow(m_view, [this, row] { return ToU16(m_view.FileList()->RowText(row)); });
}

int CViewJobUi::RepairedMark(int row)
{
    return OnWindow(m_view, [this, row] { return m_view.FileList()->RowData(row); });
}

void CViewJobUi::SetRow(int row, const FileRow& shown)
{
    // The image, mark and converted description are copied into the lambda on the worker's side
    // before the window thread runs it.
    OnWindow(m_view, [this, row, image = shown.image, mark = shown.mark, text = ToQString(shown.description)] {
        CVeskListCtrl* list = m_view.FileList();
        // An index outside the list, such as row 5 of a three-row list, is ignored.
        if (row < 0 || row >= list->rowCount())
            return;
        const QString path = list->RowText(row);
        // The row is removed and reinserted at the same index with its old path, so only its image
        // and mark change.
        list->removeRow(row);
        // A job sets a row plain only when its file was not repaired.
        list->InsertRow(row, path, image == RowImagePlain ? kRowImageFailed : image, mark);
        // The description goes onto the newly inserted item, because InsertRow replaces the item
        // that was there before.
        if (QTableWidgetItem* item = list->item(row, 0))
            item->setData(Qt::AccessibleDescriptionRole, text);
    });
}

void CViewJobUi::SetRepairedMark(int row, int value)
{
    OnWindow(m_view, [this, row, value] { m_view.FileList()->SetRowData(row, value); });
}

void CViewJobUi::ClearLog()
{
    OnWindow(m_view, [this] { m_view.Log()->clear(); });
}

void CViewJobUi::AppendLog(std::u16string_view text, ColorRef colour)
{
    // The text is converted on the worker; the lambda holds line by reference, which is valid
    // because the worker waits until it has run.
    const QString line = ShownText(ToQString(text));
    OnWindow(m_view, [this, &line, colour] { m_view.AppendLog(line, colour); });
}

void CViewJobUi::AppendLines(const std::vector<LogLine>& lines)
{
    // All lines are converted first, so the whole batch needs one round trip to the window thread
    // instead of one per line.
    std::vector<std::pair<QString, ColorRef>> shown;
    shown.reserve(lines.size());
    for (const LogLine& line : lines)
        shown.emplace_back(ShownText(ToQString(line.text)), line.colour);
    OnWindow(m_view, [this, &shown] {
        for (const auto& [text, colour] : shown)
            m_view.AppendLog(text, colour);
    });
}

void CViewJobUi::SetHint(std::u16string_view text, const std::vector<HintRange>& boldRanges)
{
    // text and boldRanges refer to the worker's data, which stays alive because OnWindow blocks
    // until SetHint has run.
    OnWindow(m_view, [this, text, &boldRanges] { m_view.SetHint(text, boldRanges); });
}

void CViewJobUi::ShowProgressRows(bool fileRowShown, bool totalRowShown)
{
    OnWindow(m_view, [=, this] { m_view.ShowProgressRows(fileRowShown, totalRowShown); });
}

void CViewJobUi::RestartEstimate(ProgressBar bar)
{
    OnWindow(m_view, [this, bar] { BarOf(m_view, bar)->RestartEstimate(); });
}

void CViewJobUi::SetProgressRange(ProgressBar bar, int minimum, int maximum)
{
    OnWindow(m_view, [=, this] { BarOf(m_view, bar)->setRange(minimum, maximum); });
}

void CViewJobUi::SetProgressPos(ProgressBar bar, int position)
{
    OnWindow(m_view, [=, this] {
        CEstProgressCtrl* target = BarOf(m_view, bar);
        target->setValue(position);
        // Requests a repaint of the bar straight after its value changes.
        target->update();
    });
}

void CViewJobUi::EnableControl(JobControl control, bool on)
{
    OnWindow(m_view, [=, this] {
        // Control returns null for a control the view does not map, and then nothing changes.
        if (QWidget* widget = m_view.Control(control))
            widget->setEnabled(on);
    });
}

void CViewJobUi::ShowControl(JobControl control, bool on)
{
    OnWindow(m_view, [=, this] {
        if (QWidget* widget = m_view.Control(control))
            widget->setVisible(on);
    });
}

void CViewJobUi::SetMenuFlag(MenuFlag flag, bool on)
{
    OnWindow(m_view, [=, this] { m_view.SetMenuFlag(flag, on); });
}

void CViewJobUi::SetPreviewState(int code)
{
    // An empty path makes the preview show the notice for code instead of a picture.
    OnWindow(m_view, [=, this] { m_view.ShowPreview(QString(), code); });
}

DestinationText CViewJobUi::ReadDestination()
{
    return OnWindow(m_view, [this] {
        // Both values are read in a single call on the window thread, so the prompt state and the
        // text come from the same moment.
        DestinationText read;
        read.promptShowing = m_view.Destination()->IsPrompting();
        read.text = ToU16(m_view.Destination()->WindowText());
        return read;
    });
}

bool CViewJobUi::ReadMediaSwitch()
{
    return OnWindow(m_view, [this] { return m_view.ExtractMedia()->isChecked(); });
}

int CViewJobUi::Message(std::u16string_view text, unsigned style)
{
    return WorkerMessage(ShownText(ToQString(text)), style);
}

void CViewJobUi::CompletionNotice(std::u16string_view text, unsigned style)
{
    WorkerCompletionNotice(&m_view, ShownText(ToQString(text)), style);
}

void CViewJobUi::JobFinished()
{
    // Queued, never waited for: the window joins the thread once its procedure
    // has returned.
    QMetaObject::invokeMethod(
        &m_view, [view = &m_view] { view->ReleaseWorker(); }, Qt::QueuedConnection);
}
