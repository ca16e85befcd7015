// The transparent label: left aligned from the top, the default text colour, no
// background, line breaks only where the text has them.
#include "controls/CVeskTransparentStatic.h"

#include <QPainter>

CVeskTransparentStatic::CVeskTransparentStatic(QWidget* parent)
    : CVeskTransparentStatic(QString(), parent)
{
}

CVeskTransparentStatic::CVeskTransparentStatic(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setTextFormat(Qt::PlainText);
}

void CVeskTransparentStatic::setText(const QString& text)
{
    QLabel::setText(text);
    if (QWidget* parent = parentWidget())
        parent->repaint(geometry());
    else
        update();
}

void CVeskTransparentStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text());
}
