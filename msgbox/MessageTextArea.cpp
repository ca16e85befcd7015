// A transparent static text over a band of the box, read by assistive technologies.
#include "msgbox/MessageTextArea.h"

MessageTextArea::MessageTextArea(const QString& plainText, const QString& name, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(plainText);
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void MessageTextArea::paintEvent(QPaintEvent*)
{
    // The box has drawn the text with its renderer already.
}
