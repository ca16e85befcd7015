// The link control: colours and hover, fitting, and opening through the desktop.
#include "controls/CHyperLink.h"

#include "res/Resources.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFocusRect>

// Both are defined in the sibling sources: the first registers the accessibility factory, and the
// second beeps and shows a warning box over the link's window.
void InstallHyperLinkAccessibility();                                // CHyperLinkAccessible.cpp
void ShowHyperLinkFailure(CHyperLink* link, const QString& message); // CHyperLinkOpen.cpp

CHyperLink::CHyperLink(QWidget* parent)
    : CHyperLink(QString(), parent)
{
}

CHyperLink::CHyperLink(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Every link calls this, but the factory is registered only on the first call.
    InstallHyperLinkAccessibility();
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Plain text, so a label or target containing markup is shown literally.
    setTextFormat(Qt::PlainText);
    // A static text starts at the top left; centring is asked for by alignment.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Mouse tracking makes mouseMoveEvent arrive without a button held, which is what starts
    // hover.
    setMouseTracking(true);
    // Reachable from the keyboard too, so the link is operable without a mouse.
    setFocusPolicy(Qt::TabFocus);
    // These defaults are the real cursor, opening through the desktop and the warning box; tests
    // replace them through the setters.
    m_cursorSource = [] { return QCursor::pos(); };
    m_opener = &CHyperLink::OpenWithDesktop;
    m_reporter = &ShowHyperLinkFailure;
}

void CHyperLink::PreSubclassWindow()
{
    // Text and target each fill in from the other when empty; when both are empty, both stay
    // empty.
    if (m_target.isEmpty())
        m_target = text();
    if (text().isEmpty())
        QLabel::setText(m_target);

    m_standardFont = font();
    m_standardFont.setUnderline(false);
    m_underlineFont = m_standardFont;
    m_underlineFont.setUnderline(true);

    FitToText();

    deckmend::InitDeckmendResources();
    const QPixmap hand(deckmend::CursorPath(deckmend::kHandCursorId));
    if (!hand.isNull())
        setCursor(QCursor(hand, deckmend::kHandCursorHotSpot.x(), deckmend::kHandCursorHotSpot.y()));

    // Either way the mode ends at -1 (underline while hovered), with the standard font because the
    // cursor is not over the link yet.
    if (m_underline != -1) {
        m_underline = -1;
        setFont(m_standardFont);
        update();
    } else {
        setFont(m_standardFont);
    }
    setToolTip(m_target);
    setAccessibleName(text());
    setAccessibleDescription(m_target);
}

void CHyperLink::SetLinkTarget(const QString& target)
{
    m_target = target;
    FitToText();
    setToolTip(m_target);
    setAccessibleDescription(m_target);
}

void CHyperLink::SetLinkText(const QString& text)
{
    QLabel::setText(text);
    setAccessibleName(text);
    FitToText();
    // The link paints no background, so the parent repaints the area the link now covers.
    if (parentWidget())
        parentWidget()->update(geometry());
}

void CHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover)
{
    m_linkColour = link;
    m_visitedColour = visited;
    m_hoverColour = hover;
    Redraw();
}

QColor CHyperLink::CurrentTextColour() const
{
    // Hover wins over visited: a visited link still shows the hover colour while the cursor is
    // over it.
    if (m_over)
        return m_hoverColour;
    return m_visited ? m_visitedColour : m_linkColour;
}

void CHyperLink::SetUnderline(int mode)
{
    // Only a change of mode swaps the font, so repeating the current mode does not repaint.
    if (mode != m_underline) {
        setFont(mode == 1 ? m_underlineFont : m_standardFont);
        Redraw();
    }
    m_underline = mode;
}

void CHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    Redraw();
}

void CHyperLink::SetAutoSize(bool autoSize)
{
    m_adjustToFit = autoSize;
    FitToText();
}

void CHyperLink::FitToText()
{
    if (!m_adjustToFit)
        return;
    // Before PreSubclassWindow builds the fonts, m_underlineFont is still a default QFont, so the
    // current font is measured instead.
    const QFont measure = m_underlineFont == QFont() ? font() : m_underlineFont;
    const QSize text = QFontMetrics(measure).size(0, QLabel::text());
    const QSize border = frameGeometry().size() - contentsRect().size();
    QSize size = text + (border.isValid() ? border : QSize());
    QRect r = geometry();
    // The aligned edge stays put. Right-aligned at left 10 and width 100 (right 109), a 60-wide
    // text gives x = 109 + 1 - 60 = 50. Centred, it gives x = 10 + (100 - 60) / 2 = 30.
    const Qt::Alignment align = alignment();
    int x = r.left();
    if (align & Qt::AlignRight)
        x = r.right() + 1 - size.width();
    else if (align & Qt::AlignHCenter)
        x = r.left() + (r.width() - size.width()) / 2;
    int y = r.top();
    if (align & Qt::AlignVCenter)
        y = r.top() + (r.height() - size.height()) / 2;
    setGeometry(x, y, size.width(), size.height());
}

void CHyperLink::Redraw()
{
    update();
}

void CHyperLink::paintEvent(QPaintEvent*)
{
    // No background: the parent's picture shows through.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(CurrentTextColour());
    // The text is drawn top-left whatever alignment() says, because fitting already places the
    // control itself by alignment.
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignTop, text());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_over) {
        m_over = true;
        if (m_underline == -1)
            setFont(m_underlineFont);
        Redraw();
        // No leave event is handled; instead this timer polls every 200 ms whether the cursor is
        // still inside.
        m_hoverTimer.start(kHoverTimerMs, this);
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_hoverTimer.timerId()) {
        QLabel::timerEvent(event);
        return;
    }
    // The cursor source gives global coordinates, which are mapped here to the link's own before
    // testing against its rect.
    if (!rect().contains(mapFromGlobal(m_cursorSource()))) {
        m_over = false;
        m_hoverTimer.stop();
        // Mode 1 keeps the underline after hover ends; modes -1 and 0 return to the standard font.
        if (m_underline != 1)
            setFont(m_standardFont);
        Redraw();
    }
    // The text is drawn without a background, so the parent repaints what was under it.
    if (parentWidget())
        parentWidget()->update();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still be inside the link, so pressing and dragging away cancels the open.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OpenTarget();
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: OpenTarget(); return;
    default: QLabel::keyPressEvent(event);
    }
}

void CHyperLink::OpenTarget()
{
    // Hover is dropped first, so the redraw below shows the visited or link colour rather than the
    // hover colour.
    m_over = false;
    const int result = m_opener(m_target);
    // Anything above 32, such as kOpenedResult (33), counts as success.
    if (result > 32) {
        m_visited = true;
        Redraw();
        return;
    }
    // On failure the link is marked unvisited and then reported; a result of 2 reports "Unable to
    // open hyperlink:" followed by "The specified file was not found."
    m_visited = false;
    Redraw();
    m_reporter(this, FailureMessage(result));
}
