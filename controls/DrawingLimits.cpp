// Bringing drawing arguments into the bounds the effects can draw.
#include "controls/DrawingLimits.h"

#include <QPaintDevice>
#include <QPainter>

namespace drawlimits {

namespace {

struct Span
{
    std::int64_t start;
    std::int64_t extent;
};

// A positive extent up to kMaxExtent is kept as asked; a longer one is cut to [reachStart,
// reachEnd) and then to kMaxExtent. Example: start -10, extent 2^23, reach 0 to 100 gives start 0,
// extent 100. With no overlap, to - from is negative and the extent becomes 0.
Span DrawableSpan(std::int64_t start, std::int64_t extent, std::int64_t reachStart, std::int64_t reachEnd)
{
    if (extent <= 0)
        return {start, 0};
    if (extent > kMaxExtent) {
        const std::int64_t from = std::max(start, reachStart);
        const std::int64_t to = std::min(start + extent, reachEnd);
        start = from;
        extent = std::clamp<std::int64_t>(to - from, 0, kMaxExtent);
    }
    return {start, extent};
}

} // namespace

QRect ReachableArea(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (device == nullptr)
        return {};
    // The device rectangle, mapped back through the inverse device transform, is what the
    // painter's coordinates reach; the intersection keeps it within twice kMaxCoordinate.
    constexpr int kFar = 2 * kMaxCoordinate;
    return painter.deviceTransform().inverted().mapRect(QRect(0, 0, device->width(), device->height())) &
           QRect(QPoint(-kFar, -kFar), QPoint(kFar, kFar));
}

QRect DrawableRect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height, const QRect& reachable)
{
    // QRect's right() is inclusive, so the exclusive end adds 1, done in 64 bits.
    const Span x = DrawableSpan(left, width, reachable.left(), static_cast<std::int64_t>(reachable.right()) + 1);
    const Span y = DrawableSpan(top, height, reachable.top(), static_cast<std::int64_t>(reachable.bottom()) + 1);
    // Only the corner is clamped here; each extent is already at most kMaxExtent, so it fits an
    // int.
    const auto corner = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxCoordinate, kMaxCoordinate));
    };
    return QRect(corner(x.start), corner(y.start), static_cast<int>(x.extent), static_cast<int>(y.extent));
}

} // namespace drawlimits
