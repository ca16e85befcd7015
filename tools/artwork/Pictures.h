// The large pictures of the program: banner, gradients, badge, logo, splash,
// About background, list picture, cursor and the application icon. A scale of 2
// draws the same picture at twice the size, for displays of twice the density.
#pragma once

#include <QImage>

namespace art {

QImage TopGradient(int width);                // 315: the top strip right of the banner
QImage Banner(int scale = 1);                 // 316
QImage BottomGradient(int width);             // 312
QImage HintBadge(int scale = 1);              // 311
QImage MakerLogo(bool onDark, int scale = 1); // 330, and the About banner's version
QImage Splash(int scale = 1);                 // 319, key colour outside the shape
QImage AboutBackground(int scale = 1);        // 327
QImage ListPicture();                         // 352
QImage HandCursor();                          // 354, hot spot (12, 1)
QImage Icon(int size);                        // 128

// Turns an image drawn on transparency into an opaque one whose outside is the key
// colour: half-covered edge pixels join the shape, blended over its rim colour.
QImage KeyOut(const QImage& drawn, const QColor& rim);

} // namespace art
