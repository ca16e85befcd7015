// Relative luminance and contrast ratio of sRGB colours.
#include "app/TextContrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns one gamma-encoded sRGB channel in 0..1 into linear light with the sRGB transfer curve: a
// straight segment at and below the threshold, the power curve above it.
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& from, const QColor& to, double share)
{
    // Each channel moves by share of its gap and is rounded: from 200 towards 0 at share 0.25
    // gives 150.
    const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

double RelativeLuminance(const QColor& colour)
{
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) + 0.0722 * Linear(colour.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double first = RelativeLuminance(a);
    const double second = RelativeLuminance(b);
    // The 0.05 added to both keeps black from dividing by zero: white on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableTextOn(const QColor& background)
{
    // On equal contrast black wins.
    return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

QColor FadedText(const QColor& text, const QColor& background, double contrast)
{
    QColor faded = text;
    // Tries 1% to 99% of the way in steps of 1% and keeps the last mix that still meets the
    // contrast; when step 1 already falls short, the unmixed text colour is returned.
    for (int step = 1; step < 100; ++step) {
        const QColor next = Mix(text, background, step / 100.0);
        if (ContrastRatio(next, background) < contrast)
            break;
        faded = next;
    }
    return faded;
}
