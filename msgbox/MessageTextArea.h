// The part of the box where a renderer paints text, as assistive technologies see
// it: a static text holding the plain words of the marked-up text. It paints
// nothing itself (the box paints the bands) and lets the mouse through to the box.
#pragma once

#include <QLabel>

class MessageTextArea : public QLabel
{
    Q_OBJECT

public:
    MessageTextArea(const QString& plainText, const QString& name, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
