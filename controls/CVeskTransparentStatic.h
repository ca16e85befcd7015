// A label that writes its text straight onto its parent's background: no box of
// its own, and a text change makes the parent repaint behind it at once.
#pragma once

#include <QLabel>

class CVeskTransparentStatic : public QLabel
{
    Q_OBJECT

public:
    explicit CVeskTransparentStatic(QWidget* parent = nullptr);
    explicit CVeskTransparentStatic(const QString& text, QWidget* parent = nullptr);

    // Stores the text, then repaints the part of the parent under the label, so
    // no remnant of a longer text stays.
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
