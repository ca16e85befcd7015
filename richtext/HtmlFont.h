// The font made from a text style: a font whose cell height (ascent plus descent)
// is exactly the style's size, with whole-pixel advances and no kerning, so that
// measuring and drawing agree to the pixel. All metrics of the renderer come from here.
#pragma once

#include "richtext/HtmlMarkup.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringView>

struct HtmlFont
{
    QFont m_font;
    QFontMetrics m_metrics{QFont()};
    int m_height = 16; // the style's size: the cell height
    int m_ascent = 13;
    int m_descent = 3;

    // Width of the text in whole pixels.
    int Width(QStringView text) const { return text.isEmpty() ? 0 : m_metrics.horizontalAdvance(text.toString()); }
};

// The font of the style, made once per face, size, weight and decoration and kept.
// Weight 0 is normal; a size of 0 or less is the default size 16.
const HtmlFont& HtmlFontFor(const TextStyle& style);

// A font whose cell (ascent plus descent) is `height` pixels, for controls that
// are given a font made with a cell height; weight as in the markup (700 bold).
QFont CellFont(const QString& face, int height, int weight);

// The family that stands in for a face name of the markup (any case): Arial,
// Times New Roman, Courier, Courier New and Verdana have fixed substitutes.
QString HtmlFontFamily(const QString& face);
