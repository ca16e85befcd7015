// Lines and frames. Pens are rasterised here rather than by QPainter so the
// pixels are those of the device-context model the callers lay out for: a line
// leaves out its end point, and a pen of width w covers the w x w square from
// (x - w/2, y - w/2) at every point of the one-pixel path, so sides of a frame
// join without notches. Only the steps of a line whose pen reaches the target
// are walked; the dash pattern is advanced over the rest.
#include "controls/ColorConversion.h"
#include "controls/DrawingEffects.h"
#include "controls/DrawingLimits.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <span>
#include <utility>

namespace {

constexpr std::array<int, 2> kDashPattern = {18, 6};
constexpr std::array<int, 2> kDotPattern = {3, 3};
constexpr std::array<int, 4> kDashDotPattern = {9, 6, 3, 6};
constexpr std::array<int, 6> kDashDotDotPattern = {9, 3, 3, 3, 3, 3};

std::span<const int> PatternOf(int penType)
{
    switch (penType) {
    case kPenDashed: return kDashPattern;
    case kPenDotted: return kDotPattern;
    case kPenDashDot: return kDashDotPattern;
    case kPenDashDotDot: return kDashDotDotPattern;
    default: return {};
    }
}

// Rounds a / b to the nearest integer (b > 0), halves away from zero.
int RoundedQuotient(long long a, long long b)
{
    return static_cast<int>(a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)));
}

// The painter's coordinates that reach its device, grown by a pen width on each
// side so that pen squares centred just outside still count; empty without a device.
QRect ReachableArea(const QPainter& dc, int penWidth)
{
    const QRect area = drawlimits::ReachableArea(dc);
    return area.isEmpty() ? QRect() : area.adjusted(-penWidth, -penWidth, penWidth, penWidth);
}

// The first k in [0, steps) for which `reached` holds, or steps; `reached` must be
// false and then true along the steps.
template <typename Reached>
long long FirstStep(long long steps, Reached reached)
{
    long long low = 0;
    long long high = steps;
    while (low < high) {
        const long long mid = low + (high - low) / 2;
        if (reached(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// The steps [first, last) of a path from `from` by `delta` over `steps` steps whose
// coordinate on one axis lies in [low, high]. The coordinate moves one way only.
std::pair<long long, long long> StepsWithin(int from, long long delta, long long steps, int low, int high)
{
    const auto at = [&](long long k) { return from + RoundedQuotient(k * delta, steps); };
    if (delta >= 0)
        return {FirstStep(steps, [&](long long k) { return at(k) >= low; }),
                FirstStep(steps, [&](long long k) { return at(k) > high; })};
    return {FirstStep(steps, [&](long long k) { return at(k) <= high; }),
            FirstStep(steps, [&](long long k) { return at(k) < low; })};
}

// Strokes consecutive segments with one pen; the dash pattern runs on across them.
class Stroker
{
public:
    Stroker(QPainter& dc, ColorRef colour, int penType, int penWidth)
        : m_dc(dc)
        , m_colour(ToQColor(colour))
        , m_pattern(PatternOf(penType))
        , m_width(penWidth)
        , m_reachable(ReachableArea(dc, penWidth))
    {
    }

    // The points from `from` up to, but not including, `to`. Coordinates are within
    // drawlimits, so the steps and their products fit 64 bits.
    void Segment(QPoint from, QPoint to)
    {
        const long long dx = static_cast<long long>(to.x()) - from.x();
        const long long dy = static_cast<long long>(to.y()) - from.y();
        const long long steps = std::max(std::abs(dx), std::abs(dy));
        const bool straight = dx == 0 || dy == 0;
        long long first = steps;
        long long last = steps;
        if (!m_reachable.isEmpty() && steps > 0) {
            const auto [firstX, lastX] = StepsWithin(from.x(), dx, steps, m_reachable.left(), m_reachable.right());
            const auto [firstY, lastY] = StepsWithin(from.y(), dy, steps, m_reachable.top(), m_reachable.bottom());
            first = std::max(firstX, firstY);
            last = std::max(first, std::min(lastX, lastY));
        }
        Skip(first);
        long long runStart = -1;
        for (long long k = first; k <= last; ++k) {
            const bool on = k < last && NextIsOn();
            if (on && runStart < 0)
                runStart = k;
            if ((!on || !straight) && runStart >= 0) {
                const int runEnd = on ? k + 1 : k;
                Fill(PointAt(from, dx, dy, steps, runStart), PointAt(from, dx, dy, steps, runEnd - 1));
                runStart = -1;
            }
        }
        Skip(steps - last);
    }

private:
    static QPoint PointAt(QPoint from, long long dx, long long dy, long long steps, long long k)
    {
        return {from.x() + RoundedQuotient(k * dx, steps), from.y() + RoundedQuotient(k * dy, steps)};
    }

    // Advances the dash pattern over steps that are not drawn, a dash at a time.
    void Skip(long long steps)
    {
        if (m_pattern.empty())
            return;
        steps %= static_cast<long long>(std::accumulate(m_pattern.begin(), m_pattern.end(), 0)) * m_width;
        while (steps > 0) {
            const long long left = static_cast<long long>(m_pattern[m_dash]) * m_width - m_step;
            if (steps < left) {
                m_step += static_cast<int>(steps);
                return;
            }
            steps -= left;
            m_step = 0;
            m_dash = (m_dash + 1) % m_pattern.size();
        }
    }

    // Dash lengths grow with the pen width so wide dashes keep their shape.
    bool NextIsOn()
    {
        if (m_pattern.empty())
            return true;
        const bool on = m_dash % 2 == 0;
        if (++m_step >= m_pattern[m_dash] * m_width) {
            m_step = 0;
            m_dash = (m_dash + 1) % m_pattern.size();
        }
        return on;
    }

    // The pen squares of a straight run from a to b, both included.
    void Fill(QPoint a, QPoint b)
    {
        const int half = m_width / 2;
        const int left = std::min(a.x(), b.x());
        const int top = std::min(a.y(), b.y());
        const int width = std::abs(a.x() - b.x()) + m_width;
        const int height = std::abs(a.y() - b.y()) + m_width;
        m_dc.fillRect(QRect(left - half, top - half, width, height), m_colour);
    }

    QPainter& m_dc;
    QColor m_colour;
    std::span<const int> m_pattern;
    int m_width;
    QRect m_reachable;
    std::size_t m_dash = 0;
    int m_step = 0;
};

void PaintFrame(QPainter& dc, int left, int top, int right, int bottom, ColorRef light, ColorRef dark, int penType,
                int penWidth)
{
    const int half = penWidth / 2;
    const QPoint topLeft(left + half, top + half);
    const QPoint topRight(right - half, top + half);
    const QPoint bottomRight(right - half, bottom - half);
    const QPoint bottomLeft(left + half, bottom - half);
    Stroker lightSides(dc, light, penType, penWidth);
    lightSides.Segment(bottomLeft, topLeft);
    lightSides.Segment(topLeft, topRight);
    Stroker darkSides(dc, dark, penType, penWidth);
    darkSides.Segment(topRight, bottomRight);
    darkSides.Segment(bottomRight, bottomLeft);
}

} // namespace

void CPPDrawManager::PaintFrameLines(QPainter& dc, int left, int top, int right, int bottom, ColorRef light,
                                     ColorRef dark, int penType, int penWidth)
{
    left = drawlimits::Coordinate(left);
    top = drawlimits::Coordinate(top);
    right = drawlimits::Coordinate(right);
    bottom = drawlimits::Coordinate(bottom);
    penWidth = drawlimits::Extent(penWidth);
    if (penWidth <= 0)
        return;
    PaintFrame(dc, left, top, right, bottom, light, dark, penType, penWidth);
    if (penType == kPenDouble) {
        const int inset = 2 * penWidth;
        PaintFrame(dc, left + inset, top + inset, right - inset, bottom - inset, light, dark, penType, penWidth);
    }
}

void CPPDrawManager::PaintLine(QPainter& dc, int x1, int y1, int x2, int y2, ColorRef colour, int penType, int penWidth)
{
    x1 = drawlimits::Coordinate(x1);
    y1 = drawlimits::Coordinate(y1);
    x2 = drawlimits::Coordinate(x2);
    y2 = drawlimits::Coordinate(y2);
    penWidth = drawlimits::Extent(penWidth);
    if (penWidth <= 0)
        return;
    Stroker(dc, colour, penType, penWidth).Segment({x1, y1}, {x2, y2});
    if (penType == kPenDouble) {
        const int shift = 2 * penWidth;
        const int dx = x1 == x2 ? shift : (y1 == y2 ? 0 : shift);
        const int dy = y1 == y2 ? shift : (x1 == x2 ? 0 : shift);
        Stroker(dc, colour, penType, penWidth).Segment({x1 + dx, y1 + dy}, {x2 + dx, y2 + dy});
    }
}
