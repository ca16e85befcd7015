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

#include <algorithm>

void CPellamView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
    RebuildListBackground();
}

void CPellamView::LayOut()
{
    const int cx = width();
    const int cy = height();
    const int h = cy / 2;
    auto place = [](QWidget* control, int x, int y, int w, int hgt) {
        if (control)
            control->setGeometry(x, y, std::max(0, w), std::max(0, hgt));
    };
    place(m_selectButton, 10, 80, 100, 28);
    place(m_removeButton, 115, 80, 100, 28);
    place(m_repairButton, 220, 80, 100, 28);
    place(m_previewLabel, cx - 210, 95, 90, 16);
    place(m_list, 10, 113, cx - 230, h - 88);
    place(m_picture, cx - 210, 113, 200, h - 88);
    place(m_destinationLabel, 10, h + 30, kDestinationLabelWidth, 26);
    place(m_destination, 305, h + 32, cx - 585, 22);
    place(m_browseButton, cx - 275, h + 30, 50, 26);
    place(m_saveButton, cx - 220, h + 30, 70, 26);
    place(m_extractMedia, cx - 145, h + 30, 135, 26);

    // The log pane gives way to the progress rows that are shown.
    const bool fileRow = !m_fileProgressLabel->isHidden();
    const bool totalRow = !m_totalProgressLabel->isHidden();
    const int bottom = fileRow ? cy - 105 : totalRow ? cy - 90 : cy - 70;
    place(m_log, 10, h + 61, cx - 20, bottom - (h + 61));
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
