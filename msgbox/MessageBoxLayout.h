// The measurements and placements of the rich message box, from the sizes of what
// it shows. Pure arithmetic, so the formulas can be checked without a window.
//
// Sizes are of the client area: the window manager adds the frame and the title
// bar that the system box counts in its window size.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

// The layout constants.
constexpr int kSeparatorMargin = 5;
constexpr int kTextMarginX = 14;
constexpr int kTextMarginY = 14;
constexpr int kCheckboxLeft = 10;
constexpr int kCheckboxSide = 13;
constexpr int kButtonGap = 11;
constexpr int kControlMarginY = 11;
constexpr int kMinButtonWidth = 80;
constexpr int kMinButtonHeight = 23;

struct MessageBoxMeasures
{
    bool m_hasHeader = false; // header minimum height not 0
    int m_headerMinHeight = 0;
    QSize m_headerText;                  // as the renderer measured it
    int m_headerSeparatorCaption = -1;   // caption width when the header has a separator, else -1
    QSize m_messageText;                 // 0 x 0 when there is no message text
    QSize m_moreInfoText;                // 0 x 0 when there is no more-info text
    bool m_controlBandDecorated = false; // control area with an effect or a separator
    int m_controlSeparatorCaption = -1;  // caption width when the control area has a separator, else -1
    int m_checkboxLabel = -1;            // label width when the box has a checkbox, else -1
    bool m_checkboxBelowButtons = false;
    std::vector<QSize> m_buttonCaptions; // text extent of each caption (the larger one for the toggle)
    int m_buttonAlignment = 2;           // 0 left, 1 right, other centred
    int m_captionWidth = 0;              // least width whose title bar shows the caption whole
};

struct MessageBoxGeometry
{
    int m_headerHeight = 0;
    int m_messageHeight = 0;
    int m_controlHeight = 0;
    int m_moreInfoHeight = 0;
    QSize m_buttonSize; // W x H of the measure; each button is drawn (W - 10) x (H - 6)
    QSize m_client;     // collapsed
    std::vector<QRect> m_buttons;
    QRect m_checkbox;
    QRect m_checkboxLabel; // its width is the label's
};

// A caption's text extent scaled to the button it needs: width x 80 / 45 and
// height x 23 / 13, each rounded to the nearest integer.
QSize ScaledButtonExtent(const QSize& textExtent);

MessageBoxGeometry LayoutMessageBox(const MessageBoxMeasures& measures);

// Where a box of this size goes: centred on the owner's rectangle, or on the screen.
QPoint CentredPosition(const QRect& around, const QSize& box);
