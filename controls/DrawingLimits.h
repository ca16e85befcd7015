// The positions and sizes the drawing effects can draw. Markup values saturate at
// INT_MAX, so every public drawing operation brings its arguments into these
// bounds before any arithmetic; within them no intermediate overflows an int.
// Sizes up to kMaxExtent are drawn as asked; a larger area is first cut to the
// part that reaches the target, so normal drawings keep every pixel.
#pragma once

#include <QRect>

#include <algorithm>
#include <cstdint>

class QPainter;

namespace drawlimits {

// The widest or highest area, image, blur or pen drawn. Within it the effects'
// terms (up to 255 x extent) fit an int; longer sides are cut to the target first.
constexpr int kMaxExtent = 1 << 22;
// Positions further out are off every target. A position plus an offset of the
// same bound plus an extent still fits an int, and so do two of them subtracted.
constexpr int kMaxCoordinate = 1 << 29;
// The most pixels of one working bitmap; a larger one is taken as a bitmap that
// cannot be created, so the operation draws nothing.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

// A size kept at most kMaxExtent; sizes that are not positive stay as they are.
constexpr int Extent(int size)
{
    return std::min(size, kMaxExtent);
}

constexpr int Coordinate(int position)
{
    return std::clamp(position, -kMaxCoordinate, kMaxCoordinate);
}

constexpr bool FitsInMemory(int width, int height)
{
    return static_cast<std::int64_t>(width) * height <= kMaxPixels;
}

// The painter's coordinates that reach its device (within twice kMaxCoordinate);
// empty when it paints on nothing.
QRect ReachableArea(const QPainter& painter);

// The area left, top, width x height (worked out in 64 bits, where right - left + 1
// can overflow) as it is drawn: a side longer than kMaxExtent cut to the part
// inside `reachable` and then to kMaxExtent, the corner clamped. Empty sizes stay 0.
QRect DrawableRect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                   const QRect& reachable);

inline QRect DrawableRect(const QRect& rect, const QRect& reachable)
{
    return DrawableRect(rect.left(), rect.top(), static_cast<std::int64_t>(rect.right()) - rect.left() + 1,
                        static_cast<std::int64_t>(rect.bottom()) - rect.top() + 1, reachable);
}

} // namespace drawlimits
