// The images of the markup ("bmp", "icon", "ilst"): where they come from, the size
// they take in the text, and drawing them with their effects and shadow, sharp on
// scaled (high-density) painters too.
#pragma once

#include "controls/DrawingEffects.h"
#include "richtext/HtmlElements.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

class QPainter;

enum class HtmlImageKind
{
    Bitmap, // "bmp", "ilst"
    Icon,
};

// What the renderer holds for images without a file or resource of their own.
struct HtmlImageSources
{
    QHash<std::uint64_t, QImage> m_handles;
    QImage m_imageList;
    QSize m_imageListFrame;
};

struct LoadedHtmlImage
{
    HtmlImageKind m_kind = HtmlImageKind::Bitmap;
    QImage m_image; // at full resolution; its device pixel ratio says how fine
    QSize m_size;   // drawn size in logical pixels
};

// Loads the image of an element ("bmp", "icon" or "ilst") and works out its drawn
// size; false when it cannot be loaded or the frame is past the last one.
bool LoadHtmlImage(QStringView tag, const HtmlImage& attributes, const HtmlImageSources& sources,
                   LoadedHtmlImage& loaded);

struct HtmlShadowSettings
{
    int m_offsetX = 4;
    int m_offsetY = 4;
    int m_blurX = 7;
    int m_blurY = 7;
    bool m_graded = true;
    ColorRef m_color = MakeColorRef(128, 128, 128);

    bool IsOn() const { return m_offsetX != 0 || m_offsetY != 0; }
};

// Draws the image at the top-left of box (logical pixels) with the effect flags of
// the markup; shadow flags draw the shadow offset by the settings. `colour`
// replaces every pixel (silhouettes) when kImageEffectReplace is set, and colours the
// shadow. The work is done in device pixels, so scaled painters stay sharp.
void DrawHtmlImage(QPainter& dc, CPPDrawManager& effects, const LoadedHtmlImage& image, const QPoint& at,
                   unsigned flags, bool useMask, ColorRef mask, const HtmlShadowSettings& shadow, ColorRef colour);
