// Contrast between two colours as the accessibility guidelines measure it, and
// the text colours chosen by it where a look's own colours would not read.
#pragma once

#include <QColor>

// The least contrast any text of the window has against what is behind it.
inline constexpr double kMinimumTextContrast = 4.5;

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);
// Black or white, whichever stands out more against the background.
QColor ReadableTextOn(const QColor& background);
// The text colour moved towards the background as far as it still keeps the
// given contrast against it: a faded caption for disabled controls. The text
// colour itself when even it does not keep that contrast.
QColor FadedText(const QColor& text, const QColor& background, double contrast);
