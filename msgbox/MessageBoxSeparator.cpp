// Separator lines: etched, black or white, with a caption at the left, the right or
// the centre, drawn in the system's disabled-text look.
#include "msgbox/MessageBoxSeparator.h"

#include "controls/ColorConversion.h"
#include "controls/SystemColors.h"
#include "msgbox/MessageBoxLayout.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// A span of zero or less draws nothing, so a caption wider than the band leaves no stray line.
void DrawLine(QPainter& painter, int left, int right, int y, int style)
{
    if (right - left <= 0)
        return;
    switch (style) {
    // Two one-pixel rows, shadow colour on top and highlight beneath, give the etched look.
    case 1: // etched: a shadow line with a highlight below it
        painter.fillRect(QRect(left, y, right - left, 1), ToQColor(GetSysColor(kColorBtnShadow)));
        painter.fillRect(QRect(left, y + 1, right - left, 1), ToQColor(GetSysColor(kColorBtnHighlight)));
        break;
    case 2: painter.fillRect(QRect(left, y, right - left, 1), Qt::black); break;
    case 3: painter.fillRect(QRect(left, y, right - left, 1), Qt::white); break;
    // Any other style draws no line, leaving just the caption.
    default: break;
    }
}

void DrawEmbossed(QPainter& painter, int x, int y, const QString& text, const QFont& font)
{
    // save and restore return the painter's font and pen to the caller unchanged.
    painter.save();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // y is the text's top edge, so the baseline lies one ascent below it.
    const int baseline = y + metrics.ascent();
    painter.setPen(ToQColor(GetSysColor(kColorBtnHighlight)));
    // The highlight copy goes one pixel right and down, and the shadow copy is drawn over it.
    painter.drawText(x + 1, baseline + 1, text);
    painter.setPen(ToQColor(GetSysColor(kColorBtnShadow)));
    painter.drawText(x, baseline, text);
    painter.restore();
}

} // namespace

int SeparatorCaptionWidth(const QString& caption, const QFont& font)
{
    return QFontMetrics(font).horizontalAdvance(caption);
}

void DrawSeparator(QPainter& painter, const QRect& rect, int style, int alignment, const QString& caption,
                   const QFont& font)
{
    const int y = rect.top();
    int left = rect.left() + kSeparatorMargin;
    int right = rect.left() + rect.width() - kSeparatorMargin;
    // A caption is drawn only when it is non-empty and the alignment is 0, 1 or 2.
    const bool withCaption = !caption.isEmpty() && alignment >= 0 && alignment <= 2;
    if (!withCaption) {
        DrawLine(painter, left, right, y, style);
        return;
    }
    const int captionWidth = SeparatorCaptionWidth(caption, font);
    // Lifting the text by half the font height centres the caption on the line.
    const int captionTop = y - QFontMetrics(font).height() / 2;
    switch (alignment) {
    case 0:
        DrawEmbossed(painter, left, captionTop, caption, font);
        // The line starts 5 past the caption's end, so the caption keeps a gap on its right.
        DrawLine(painter, left + kSeparatorMargin + captionWidth, right, y, style);
        break;
    case 1:
        DrawEmbossed(painter, right - captionWidth, captionTop, caption, font);
        DrawLine(painter, left, right - kSeparatorMargin - captionWidth, y, style);
        break;
    default: {
        // In a band from 0 to 200 the ends are 5 and 195; a caption 50 wide starts at 5 + (190 -
        // 50) / 2 = 75, and the lines run 5 to 70 and 130 to 195.
        const int captionLeft = left + (right - left - captionWidth) / 2;
        DrawEmbossed(painter, captionLeft, captionTop, caption, font);
        DrawLine(painter, left, captionLeft - kSeparatorMargin, y, style);
        DrawLine(painter, captionLeft + captionWidth + kSeparatorMargin, right, y, style);
        break;
    }
    }
}
