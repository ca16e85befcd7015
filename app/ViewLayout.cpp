// Placing the view's controls by their fixed formulas on every resize, and the
// file list's background picture made for the new size.
#include "app/AppResources.h"
#include "app/CEstProgressCtrl.h"
#include "app/CPellamView.h"
#include "app/CPictureBox.h"
#include "controls/CVeskListCtrl.h"
#include "controls/CXEditPrompt.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextEdit>

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// The log's least height: one line of its font inside its frame and margins.
int LogLeastHeight(const QPlainTextEdit* log)
{
    const QFontMetrics metrics(log->document()->defaultFont());
    return metrics.lineSpacing() + 2 * static_cast<int>(log->document()->documentMargin()) + 2 * log->frameWidth();
}

// The width a line edit needs to show its whole prompt: the text, the edit's
// margins (two pixels a side inside Qt's line edit) and its frame.
int PromptWidth(const CXEditPrompt* edit)
{
    const QMargins margins = edit->textMargins();
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    return edit->fontMetrics().horizontalAdvance(edit->Prompt()) + margins.left() + margins.right() + 2 * frame + 2 * 2;
}

} // namespace

void CPellamView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
    RebuildListBackground();
}

// The fixed formulas hold wherever they leave every control room for a line of
// its text. Narrower, the destination edit moves below its label to the row's
// full width, so its prompt shows whole; lower, the file list gives up height
// (down to its header and one row) so the log keeps a line.
void CPellamView::LayOut()
{
    const int cx = width();
    const int cy = height();
    auto place = [](QWidget* control, int x, int y, int w, int hgt) {
        if (control)
            control->setGeometry(x, y, std::max(0, w), std::max(0, hgt));
    };
    place(m_selectButton, 10, 80, 100, 28);
    place(m_removeButton, 115, 80, 100, 28);
    place(m_repairButton, 220, 80, 100, 28);
    place(m_previewLabel, cx - 210, 95, 90, 16);

    // The log pane gives way to the progress rows that are shown.
    const bool fileRow = !m_fileProgressLabel->isHidden();
    const bool totalRow = !m_totalProgressLabel->isHidden();
    const int bottom = fileRow ? cy - 105 : totalRow ? cy - 90 : cy - 70;

    const bool narrow = cx - 585 < PromptWidth(m_destination);
    const int destinationRows = narrow ? 52 : 31; // from the label's top to the log's
    const int logLeast = LogLeastHeight(m_log);
    const int listLeast = m_list->horizontalHeader()->sizeHint().height() +
                          m_list->verticalHeader()->defaultSectionSize() + 2 * m_list->frameWidth();
    // h: half the height, as the formulas have it, unless the log would lose its line.
    const int h = std::max(std::min(cy / 2, bottom - logLeast - destinationRows - 30), 88 + listLeast);

    place(m_list, 10, 113, cx - 230, h - 88);
    place(m_picture, cx - 210, 113, 200, h - 88);
    place(m_destinationLabel, 10, h + 30, kDestinationLabelWidth, 26);
    if (narrow)
        place(m_destination, 10, h + 56, cx - 20, 22);
    else
        place(m_destination, 305, h + 32, cx - 585, 22);
    place(m_browseButton, cx - 275, h + 30, 50, 26);
    place(m_saveButton, cx - 220, h + 30, 70, 26);
    place(m_extractMedia, cx - 145, h + 30, 135, 26);
    const int logTop = h + 30 + destinationRows;
    place(m_log, 10, logTop, cx - 20, bottom - logTop);
    // Too low for a line and the scroll bar, the line wins.
    m_log->setHorizontalScrollBarPolicy(bottom - logTop < logLeast + m_log->horizontalScrollBar()->sizeHint().height()
                                            ? Qt::ScrollBarAlwaysOff
                                            : Qt::ScrollBarAsNeeded);
    if (fileRow || totalRow) {
        // A label is at least as high as its font's whole line, so no descender is cut.
        const int labelHeight = std::max(18, m_fileProgressLabel->fontMetrics().height());
        int y = bottom + 5;
        if (fileRow) {
            place(m_fileProgressLabel, 10, bottom + 5, 150, labelHeight);
            place(m_fileProgress, 165, bottom + 5, cx - 175, 13);
            y = bottom + 28;
        }
        place(m_totalProgressLabel, 10, y, 150, labelHeight);
        place(m_totalProgress, 165, y, cx - 175, 13);
    }
    place(m_stopButton, cx - 130, cy - 40, 60, 30);
    place(m_exitButton, cx - 65, cy - 40, 55, 30);
    place(m_hint, 75, cy - 50, 310, 45);
    update();
}

void CPellamView::RebuildListBackground()
{
    const int w = width() - 230;
    const int h = height() / 2 - 73;
    const QImage picture = LoadBitmapResource(352, devicePixelRatioF() > 1.0 ? 2.0 : 1.0);
    if (picture.isNull() || w <= 0 || h <= 0) {
        m_list->SetBackgroundPicture(QImage());
        return;
    }
    // Scaled in device pixels, so the picture stays sharp on dense displays.
    const qreal ratio = devicePixelRatioF();
    QImage scaled =
        picture.scaled(QSize(qRound(w * ratio), qRound(h * ratio)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    m_list->SetBackgroundPicture(scaled);
}
