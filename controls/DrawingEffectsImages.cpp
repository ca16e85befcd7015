// Bitmaps, icons and strip cells with colour effects, transparency, per-pixel
// alpha and drop shadows; tiling.
#include "controls/DrawingEffects.h"
#include "controls/DrawingLimits.h"
#include "controls/RawPixels.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdint>

using namespace rawpixels;

namespace {

// Used three ways below: as the replace colour of an image mask, as the transparent colour of an
// icon mask, and as the XOR that sets up a shadow colour.
constexpr ColorRef kWhite = 0x00FFFFFF;
// The transparent colour of an icon's colour bitmap, whose transparent places IconFromImage sets
// to 0.
constexpr ColorRef kBlack = 0x00000000;
// Replace every image pixel, then invert: a silhouette in the inverse colour on white.
constexpr std::uint32_t kMaskFlags = kImageEffectReplace | kImageEffectInvert;

// Channels are held as int so the weighted sums and the 5/4 step can go past 255 before they are
// capped or divided.
struct Rgb
{
    int r;
    int g;
    int b;
};

// The colour effects grey, darker, lighter and replace, in that order. Integer
// arithmetic gives the exact truncation of the weighted sums.
Rgb ApplyColourEffects(Rgb c, std::uint32_t flags, std::uint32_t replacement)
{
    // Luma weights in thousandths. For example, pure red (255, 0, 0) gives 299 * 255 / 1000 = 76,
    // so every channel becomes 76.
    if (flags & kImageEffectGray) {
        const int grey = (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
        c = {grey, grey, grey};
    }
    // Each channel is cut to three quarters, truncated: 200 becomes 150.
    if (flags & kImageEffectDarker)
        c = {c.r * 3 / 4, c.g * 3 / 4, c.b * 3 / 4};
    // Each channel goes up by a quarter and is capped at 255: 220 * 5 / 4 = 275 becomes 255.
    if (flags & kImageEffectLighter)
        c = {std::min(255, c.r * 5 / 4), std::min(255, c.g * 5 / 4), std::min(255, c.b * 5 / 4)};
    // Replace runs last, so it discards whatever grey, darker or lighter did. The replacement's
    // channels are read from the same bit positions as the image pixels.
    if (flags & kImageEffectReplace)
        c = {static_cast<int>((replacement >> 16) & 0xFF), static_cast<int>((replacement >> 8) & 0xFF),
             static_cast<int>(replacement & 0xFF)};
    return c;
}

// Brings a drawing box into the drawable bounds of the target; false when there is
// nothing to draw or the working images would be too large.
bool ClampBox(const QPainter& dc, int& x, int& y, int& width, int& height)
{
    // The clamped box is written back through the references, so the caller goes on with the box
    // that is actually drawn.
    const QRect box = drawlimits::DrawableRect(x, y, width, height, drawlimits::ReachableArea(dc));
    x = box.x();
    y = box.y();
    width = box.width();
    height = box.height();
    // Fails on an empty box and on any box whose working images FitsInMemory refuses.
    return width > 0 && height > 0 && drawlimits::FitsInMemory(width, height);
}

// The same, with the shadow offset and blur.
bool ClampBox(const QPainter& dc, int& x, int& y, int& width, int& height, int& shadowDx, int& shadowDy, int& blurWidth,
              int& blurHeight)
{
    // The shadow offset and blur pass through the same coordinate and extent limits as the box
    // before it is clamped.
    shadowDx = drawlimits::Coordinate(shadowDx);
    shadowDy = drawlimits::Coordinate(shadowDy);
    blurWidth = drawlimits::Extent(blurWidth);
    blurHeight = drawlimits::Extent(blurHeight);
    return ClampBox(dc, x, y, width, height);
}

} // namespace

// The hot spot is put at the centre, so QueryIconSize gives the size back only for even sizes: a 5
// x 5 picture gets hot spot (2, 2) and reports 4 x 4.
IconInfo IconFromImage(const QImage& image)
{
    IconInfo icon;
    if (image.isNull())
        return icon;
    icon.hotSpot = QPoint(image.width() / 2, image.height() / 2);
    icon.mask = QImage(image.size(), QImage::Format_RGB32);
    // Without alpha nothing is transparent, so the whole mask is black, meaning the icon covers
    // every pixel.
    if (!image.hasAlphaChannel()) {
        icon.color = image.convertToFormat(QImage::Format_RGB32);
        icon.mask.fill(Qt::black);
        return icon;
    }
    icon.color = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Both images are 32-bit formats, so each scan line can be read as one uint32 per pixel.
        auto* colour = reinterpret_cast<std::uint32_t*>(icon.color.scanLine(y));
        auto* mask = reinterpret_cast<std::uint32_t*>(icon.mask.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only alpha 0 counts as transparent. A partly transparent pixel keeps its colour and
            // is marked as covered in the mask.
            const bool transparent = (colour[x] >> 24) == 0;
            if (transparent)
                colour[x] = 0;
            mask[x] = transparent ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    return icon;
}

QImage CPPDrawManager::BuildEffectImage(const QImage& bitmap, int width, int height, std::uint32_t flags,
                                        bool useTransparent, ColorRef transparentColour, ColorRef colour)
{
    // m_alphaSeen is only ever set here, never cleared. The Paint methods clear it first, so it
    // covers every image built during one draw.
    width = drawlimits::Extent(width);
    height = drawlimits::Extent(height);
    if (bitmap.isNull() || !drawlimits::FitsInMemory(width, height))
        return {};
    QImage image = CopyRaw32(bitmap, width, height);
    if (image.isNull())
        return image;
    // Transparency is tested on the whole 32-bit pixel, alpha byte included.
    const std::uint32_t transparent = PixelOf(transparentColour);
    const std::uint32_t replacement = PixelOf(colour);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t alpha = pixel & 0xFF000000u;
            if (alpha != 0)
                m_alphaSeen = true;
            // A transparent pixel starts black and skips the colour effects, so after an invert it
            // is white.
            Rgb c{0, 0, 0};
            if (!useTransparent || pixel != transparent)
                c = ApplyColourEffects({static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                                        static_cast<int>(pixel & 0xFF)},
                                       flags, replacement);
            // Invert runs after the other effects. With kMaskFlags and a kWhite replacement,
            // covered pixels become black and transparent ones become white, which is the AND mask
            // DrawMaskedImage needs.
            if (flags & kImageEffectInvert)
                c = {255 - c.r, 255 - c.g, 255 - c.b};
            // The source's alpha byte is kept, so BlendByAlpha can later weight this image by it.
            row[x] = alpha | (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) |
                     static_cast<std::uint32_t>(c.b);
        }
    }
    return image;
}

// On the raster-op path, the AND keeps the target where the mask is white and clears it to black
// where the image covers. The OR then adds the image, whose transparent pixels are 0 and leave the
// target unchanged.
void CPPDrawManager::DrawMaskedImage(QPainter& dc, int x, int y, int width, int height, const QImage& image,
                                     const QImage& mask)
{
    // Once any alpha was seen, the mask is not used and each pixel is weighted by its own alpha.
    if (m_alphaSeen) {
        BlendByAlpha(image, dc, x, y, width, height);
        return;
    }
    DrawWithRasterOp(dc, {x, y}, OpaqueCopy(CopyRaw32(mask, width, height)), QPainter::RasterOp_SourceAndDestination);
    DrawWithRasterOp(dc, {x, y}, OpaqueCopy(image), QPainter::RasterOp_SourceOrDestination);
}

QPoint CPPDrawManager::PlaceWithShadow(QPainter& dc, const QRect& box, const QImage& shape, bool useTransparent,
                                       ColorRef transparentColour, std::uint32_t flags, bool offsetMode,
                                       const QPoint& offset, const QSize& blur, ColorRef colour)
{
    // Outside offset mode the image goes at the box and no shadow is drawn, even with a shadow
    // flag set.
    if (!offsetMode)
        return box.topLeft();
    if (!(flags & (kImageEffectShadow | kImageEffectSoftShadow)))
        return box.topLeft() + offset;
    // The shadow mask takes the colour where the image is and is white elsewhere.
    const QImage shadowMask = BuildEffectImage(shape, box.width(), box.height(), kMaskFlags, useTransparent,
                                               transparentColour, colour ^ kWhite);
    // The XOR with white is undone by the invert in kMaskFlags. A red of 0x40 becomes 0xBF, and
    // 255 - 0xBF gives 0x40 back.
    PaintShadow(dc, box.x() + offset.x(), box.y() + offset.y(), box.width(), box.height(), shadowMask,
                (flags & kImageEffectSoftShadow) != 0, blur.width(), blur.height());
    // With a shadow, only the shadow moves by the offset and the image stays in the box.
    return box.topLeft();
}

void CPPDrawManager::PaintImage(QPainter& dc, int x, int y, int width, int height, const QImage& bitmap,
                                bool useTransparent, ColorRef transparentColour, std::uint32_t flags, bool offsetMode,
                                int shadowDx, int shadowDy, int blurWidth, int blurHeight, ColorRef colour)
{
    // Cleared so that alpha seen in an earlier draw cannot select blending for this one.
    m_alphaSeen = false;
    if (bitmap.isNull() || !ClampBox(dc, x, y, width, height, shadowDx, shadowDy, blurWidth, blurHeight))
        return;
    // Stretched to the box first, so the mask, the image and the shadow share one size.
    const QImage sized = StretchRaw32(ToRaw32(bitmap), width, height);
    if (sized.isNull())
        return;
    const QImage mask = BuildEffectImage(sized, width, height, kMaskFlags, useTransparent, transparentColour, kWhite);
    const QImage image = BuildEffectImage(sized, width, height, flags, useTransparent, transparentColour, colour);
    const QPoint at = PlaceWithShadow(dc, QRect(x, y, width, height), sized, useTransparent, transparentColour, flags,
                                      offsetMode, QPoint(shadowDx, shadowDy), QSize(blurWidth, blurHeight), colour);
    DrawMaskedImage(dc, at.x(), at.y(), width, height, image, mask);
}

void CPPDrawManager::PaintIcon(QPainter& dc, int x, int y, int width, int height, const IconInfo& icon,
                               std::uint32_t flags, bool offsetMode, int shadowDx, int shadowDy, int blurWidth,
                               int blurHeight, ColorRef colour)
{
    m_alphaSeen = false;
    if (icon.color.isNull() || icon.mask.isNull() ||
        !ClampBox(dc, x, y, width, height, shadowDx, shadowDy, blurWidth, blurHeight))
        return;
    // Resized only when the asked size differs from twice the hot spot.
    const IconInfo sized = QSize(width, height) == QueryIconSize(icon) ? icon : ResizeIcon(icon, width, height);
    if (sized.color.isNull() || sized.mask.isNull())
        return;
    // A replaced icon is built from its mask, so the whole covered shape takes the colour.
    const QImage image = (flags & kImageEffectReplace)
                             ? BuildEffectImage(sized.mask, width, height, flags, true, kWhite, colour)
                             : BuildEffectImage(sized.color, width, height, flags, true, kBlack, colour);
    // The shadow takes its shape from the mask, where white is transparent.
    const QPoint at = PlaceWithShadow(dc, QRect(x, y, width, height), sized.mask, true, kWhite, flags, offsetMode,
                                      QPoint(shadowDx, shadowDy), QSize(blurWidth, blurHeight), colour);
    // The icon's own mask is the AND mask here, not one built from the image.
    DrawMaskedImage(dc, at.x(), at.y(), width, height, image, sized.mask);
}

void CPPDrawManager::PaintImageCell(QPainter& dc, int x, int y, int width, int height, const QImage& strip, int index,
                                    int cellWidth, int cellHeight, bool useTransparent, ColorRef transparentColour,
                                    std::uint32_t flags, bool offsetMode, int shadowDx, int shadowDy, int blurWidth,
                                    int blurHeight, ColorRef colour)
{
    m_alphaSeen = false;
    if (strip.isNull() || cellWidth <= 0 || cellHeight <= 0 || index < 0)
        return;
    // Partial cells are dropped: a strip 100 wide with 32-pixel cells has 3 columns, and its last
    // 4 pixels are never used.
    const int columns = strip.width() / cellWidth;
    const int rows = strip.height() / cellHeight;
    // A strip of one-pixel cells can hold more than an int of them.
    if (columns == 0 || rows == 0 || index >= static_cast<std::int64_t>(columns) * rows)
        return;
    // Cells are counted row by row. With 3 columns, index 7 is column 1 of row 2, at (32, 64).
    const QImage cell =
        strip.copy(cellWidth * (index % columns), cellHeight * (index / columns), cellWidth, cellHeight);
    PaintImage(dc, x, y, width, height, cell, useTransparent, transparentColour, flags, offsetMode, shadowDx, shadowDy,
               blurWidth, blurHeight, colour);
}

void CPPDrawManager::BlendByAlpha(const QImage& source, QPainter& target, int x, int y, int width, int height)
{
    if (source.isNull() || !ClampBox(target, x, y, width, height))
        return;
    const QImage from = CopyRaw32(source, width, height);
    TargetArea area(target, QRect(x, y, width, height));
    // An area that is not valid (the header says: a painter not on a QImage) means nothing is
    // drawn.
    if (from.isNull() || !area.IsValid())
        return;
    // Each colour channel becomes (s * a + t * (255 - a)) / 255, and the target keeps its own
    // alpha byte. With a = 128, s = 255 and t = 0, the result is 32640 / 255 = 128. No product
    // exceeds 255 * 255, so the sums fit in 32 bits.
    for (int row = 0; row < height; ++row) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(from.constScanLine(row));
        std::uint32_t* t = area.Row(row);
        for (int column = 0; column < width; ++column) {
            const std::uint32_t a = s[column] >> 24;
            std::uint32_t out = t[column] & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t sc = (s[column] >> shift) & 0xFF;
                const std::uint32_t tc = (t[column] >> shift) & 0xFF;
                out |= ((sc * a + tc * (255 - a)) / 255) << shift;
            }
            t[column] = out;
        }
    }
    area.Commit();
}

IconInfo CPPDrawManager::ResizeIcon(const IconInfo& icon, int width, int height)
{
    IconInfo resized;
    width = drawlimits::Extent(width);
    height = drawlimits::Extent(height);
    // A size that is not positive, or too large, gives an icon with null bitmaps, which PaintIcon
    // refuses to draw.
    if (width <= 0 || height <= 0 || !drawlimits::FitsInMemory(width, height))
        return resized;
    // A new icon always has its hot spot at the centre.
    resized.hotSpot = QPoint(width / 2, height / 2);
    // Both bitmaps are stretched the same way, so the mask stays aligned with the colour.
    resized.mask = StretchRaw32(ToRaw32(icon.mask), width, height);
    resized.color = StretchRaw32(ToRaw32(icon.color), width, height);
    return resized;
}

QSize CPPDrawManager::QueryIconSize(const IconInfo& icon) const
{
    // The doubling is done in 64 bits and capped, so a hot spot x of 1.5e9 gives INT_MAX rather
    // than wrapping.
    const auto twice = [](int v) {
        return static_cast<int>(std::clamp<std::int64_t>(2 * static_cast<std::int64_t>(v), INT_MIN, INT_MAX));
    };
    return {twice(icon.hotSpot.x()), twice(icon.hotSpot.y())};
}

QSize CPPDrawManager::QueryBitmapSize(const QImage& bitmap) const
{
    return bitmap.size();
}

void CPPDrawManager::TileImage(QPainter& target, int left, int top, int width, int height, const QImage& tile,
                               int tileWidth, int tileHeight)
{
    // Steps of a tile width must not carry the column past an int.
    if (!ClampBox(target, left, top, width, height))
        return;
    // The tile sizes are clamped only after the box, and a non-positive result after clamping
    // draws nothing.
    tileWidth = drawlimits::Extent(tileWidth);
    tileHeight = drawlimits::Extent(tileHeight);
    if (tile.isNull() || tileWidth <= 0 || tileHeight <= 0 || width <= 0 || height <= 0)
        return;
    target.save();
    // Source mode makes the tile's pixels, alpha included, replace the target instead of blending
    // onto it.
    target.setCompositionMode(QPainter::CompositionMode_Source);
    for (int x = 0; x < width; x += tileWidth) {
        for (int y = 0; y < height; y += tileHeight) {
            // Tiles at the right and bottom edges are cut short. A width of 100 with 32-pixel
            // tiles gives columns at 0, 32, 64 and 96, and the last one is 4 pixels wide.
            const QRect part(0, 0, std::min(tileWidth, width - x), std::min(tileHeight, height - y));
            target.drawImage(QPoint(left + x, top + y), tile, part);
        }
    }
    // Restoring the painter returns its composition mode to what the caller had set.
    target.restore();
}
