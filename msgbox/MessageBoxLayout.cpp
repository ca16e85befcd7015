// Band heights, box size and the places of the buttons and the checkbox.
#include "msgbox/MessageBoxLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds half away from zero through std::lround, so 106.67 becomes 107 and 106.5 becomes 107.
int RoundedScale(int value, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

} // namespace

// A text extent of 45 x 13 maps exactly to the 80 x 23 minimum button; 60 x 13 gives 60 x 80 / 45
// = 106.67, rounded to 107, and 23.
QSize ScaledButtonExtent(const QSize& textExtent)
{
    return {RoundedScale(textExtent.width(), 80, 45), RoundedScale(textExtent.height(), 23, 13)};
}

MessageBoxGeometry LayoutMessageBox(const MessageBoxMeasures& m)
{
    MessageBoxGeometry g;
    int width = 0;

    if (m.m_hasHeader) {
        // The header band is never lower than its minimum height, or than its text plus 14 above
        // and below.
        g.m_headerHeight = std::max(m.m_headerMinHeight, m.m_headerText.height() + 2 * kTextMarginY);
        width = std::max(width, m.m_headerText.width() + 2 * kTextMarginX);
        if (m.m_headerSeparatorCaption >= 0)
            width = std::max(width, m.m_headerSeparatorCaption + 2 * kSeparatorMargin);
    }
    if (!m.m_messageText.isEmpty()) {
        g.m_messageHeight = m.m_messageText.height() + 2 * kTextMarginY;
        width = std::max(width, m.m_messageText.width() + 2 * kTextMarginX);
    }
    if (!m.m_moreInfoText.isEmpty()) {
        g.m_moreInfoHeight = m.m_moreInfoText.height() + 2 * kTextMarginY;
        width = std::max(width, m.m_moreInfoText.width() + 2 * kTextMarginX);
    }

    // The base margin is 22 when the control band has an effect or a separator, and 11 when it has
    // neither.
    g.m_controlHeight = m.m_controlBandDecorated ? 2 * kControlMarginY : kControlMarginY;
    if (m.m_controlSeparatorCaption >= 0)
        width = std::max(width, m.m_controlSeparatorCaption + 2 * kSeparatorMargin);
    const bool checkbox = m.m_checkboxLabel >= 0;
    if (checkbox) {
        // A checkbox adds one row of 13 plus an 11 margin, 24 in all.
        g.m_controlHeight += kCheckboxSide + kControlMarginY;
        width = std::max(width, m.m_checkboxLabel + 40);
    }

    int buttonWidth = kMinButtonWidth;
    int buttonHeight = kMinButtonHeight;
    for (const QSize& caption : m.m_buttonCaptions) {
        const QSize scaled = ScaledButtonExtent(caption);
        buttonWidth = std::max(buttonWidth, scaled.width());
        buttonHeight = std::max(buttonHeight, scaled.height());
    }
    g.m_buttonSize = {buttonWidth, buttonHeight};
    g.m_controlHeight += buttonHeight;

    const int count = static_cast<int>(m.m_buttonCaptions.size());
    // The width must hold the whole button row with 11 at each side; three 80-wide buttons need 3
    // x 91 + 11 = 284.
    width = std::max(width, count * (buttonWidth + kButtonGap) + kButtonGap);
    width = std::max(width, m.m_captionWidth);
    // The more-info band is measured but left out of the height, so the client size is the
    // collapsed box.
    g.m_client = {width, g.m_headerHeight + g.m_messageHeight + g.m_controlHeight};

    // Placing, in the collapsed client rectangle.
    const int right = g.m_client.width();
    const int bottom = g.m_client.height();
    // The row's span from the first button's start to the last button's end, without the outer
    // gaps: 3 x 91 - 11 = 262.
    const int rowWidth = count * (buttonWidth + kButtonGap) - kButtonGap;
    int x;
    if (m.m_buttonAlignment == 0)
        x = kButtonGap;
    else if (m.m_buttonAlignment == 1)
        x = right - kButtonGap - rowWidth;
    else
        x = (right - rowWidth) / 2;
    // The buttons sit 11 above the bottom, and move up one checkbox row when the checkbox goes
    // below them.
    int y = bottom - kControlMarginY - buttonHeight;
    if (checkbox && m.m_checkboxBelowButtons)
        y -= kCheckboxSide + kControlMarginY;
    for (int i = 0; i < count; ++i) {
        // Each slot is drawn inset 10 at the left and 6 shorter; stepping by width + 11 - 10 keeps
        // 11 between the drawn buttons, which are each 10 narrower.
        g.m_buttons.emplace_back(x + 10, y, buttonWidth - 10, buttonHeight - 6);
        x += buttonWidth + kButtonGap - 10;
    }

    if (checkbox) {
        // Below the buttons the box sits 11 above the bottom; otherwise it sits one button row
        // plus a margin higher.
        const int checkY = m.m_checkboxBelowButtons
                               ? bottom - kControlMarginY - kCheckboxSide
                               : bottom - kControlMarginY - (buttonHeight + kControlMarginY) - kCheckboxSide;
        g.m_checkbox = QRect(kCheckboxLeft, checkY, kCheckboxSide, kCheckboxSide);
        g.m_checkboxLabel =
            QRect(kCheckboxLeft + kCheckboxSide + kCheckboxSide / 2, checkY, m.m_checkboxLabel, kCheckboxSide);
    }
    return g;
}

QPoint CentredPosition(const QRect& r, const QSize& box)
{
    // As written: left + (right - width - left) / 2 with an exclusive right edge.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    // Around (100, 100, 400 x 300) a 200 x 100 box goes to 100 + (500 - 200 - 100) / 2 = 200 on
    // each axis.
    return {r.x() + (right - box.width() - r.x()) / 2, r.y() + (bottom - box.height() - r.y()) / 2};
}
