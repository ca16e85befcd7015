// Helpers of the renderer tests: the body font, pictures of a text, pixel checks.
#pragma once

#include "richtext/HtmlDrawer.h"
#include "richtext/HtmlFont.h"

#include <QImage>
#include <QPainter>

// The style of plain text: the defaults with the rule "body" (10pt Verdana at 96 dpi).
inline TextStyle BodyStyle()
{
    TextStyle style;
    style.m_size = 13;
    style.m_face = QStringLiteral("verdana");
    return style;
}

inline int BodyWidth(const QString& text)
{
    return HtmlFontFor(BodyStyle()).Width(text);
}

// Draws the measured text on white into an image of the given logical size.
inline QImage RenderText(CPPHtmlDrawer& drawer, QSize size, int scale = 1)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawer.Render(painter, QRect(QPoint(0, 0), size));
    return image;
}

inline QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFFu;
}

// An opaque square picture of one colour.
inline QImage SolidImage(int side, QColor colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}
