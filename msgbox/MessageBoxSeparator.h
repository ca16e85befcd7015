// A separator line across a band of the box, with an optional embossed caption.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// Draws the separator whose line runs at rect.top(), across rect inset by 5 at each
// side. Style 1 etched, 2 black, 3 white, other values the caption only; alignment
// 0 left, 1 right, 2 centred, other values no caption.
void DrawSeparator(QPainter& painter, const QRect& rect, int style, int alignment, const QString& caption,
                   const QFont& font);

// The caption's width as the separator measures it.
int SeparatorCaptionWidth(const QString& caption, const QFont& font);
