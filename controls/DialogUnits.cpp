// Base units from the font: the average width of the 52 letters, rounded, and
// the font's cell height (ascent and descent rounded up); conversions round like a multiply-then-divide.
#include "controls/DialogUnits.h"

#include <QFontMetrics>

#include <cmath>

namespace {

int MulDiv(int number, int numerator, int denominator)
{
    return int(std::lround(double(number) * numerator / denominator));
}

} // namespace

DialogUnits::DialogUnits(const QFont& dialogFont)
{
    const QFontMetrics metrics(dialogFont);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    // The cell height as the system counts it: ascent and descent each rounded up.
    const QFontMetricsF exact(dialogFont);
    m_baseY = int(std::ceil(exact.ascent() - 0.01)) + int(std::ceil(exact.descent() - 0.01));
}

int DialogUnits::X(int units) const
{
    return MulDiv(units, m_baseX, 4);
}
int DialogUnits::Y(int units) const
{
    return MulDiv(units, m_baseY, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const
{
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const
{
    return QSize(X(width), Y(height));
}

QFont DialogUnits::ShellDialogFont(int points)
{
    // The shell's dialog face is a sans serif with Arial's metrics; at 96 dots per
    // inch a point size becomes an em of points * 96 / 72 whole pixels.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(MulDiv(points, 96, 72));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
}
