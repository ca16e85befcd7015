// The glyphs of the artwork: pages, folders, badges and signs on the 48-unit grid.
#include "tools/artwork/ArtKit.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace art {

using namespace colour;

// Scales units by size/48 and rounds to a whole pixel: at 16 pixels, 3 units give 1 and 42 units
// give 14.
double Grid::Px(double units) const
{
    return std::round(units * m_size / 48.0);
}

double Grid::Pen() const
{
    // One pixel per 24 pixels of cell, never less than one: 16 and 20 give 1, 48 gives 2.
    return std::max(1.0, std::round(m_size / 24.0));
}

QRectF Grid::Fill(double x, double y, double w, double h) const
{
    // Width and height are the difference of the snapped far and near edges, so shapes that meet
    // in units also meet in pixels. At 16 pixels, x 4 and w 32 give x0 1 and a width of 12 - 1 =
    // 11. The one-pixel floor keeps thin bars from vanishing.
    const double x0 = Px(x), y0 = Px(y);
    return QRectF(x0, y0, std::max(1.0, Px(x + w) - x0), std::max(1.0, Px(y + h) - y0));
}

QRectF Grid::Stroke(double x, double y, double w, double h) const
{
    // A pen of width n centred on the rectangle's edge covers whole pixels when the
    // edge sits half a pen inside the filled area.
    const double half = Pen() / 2.0;
    // At 48 pixels the pen is 2, so units 3..45 fill pixels 3..45. The stroke path lies at 4..44,
    // and the pen covers 3..5 and 43..45 exactly.
    return Fill(x, y, w, h).adjusted(half, half, -half, -half);
}

QPointF Grid::StrokePt(double x, double y) const
{
    const double half = Pen() / 2.0;
    // Shifts a point by the same half pen as Stroke, so polygon corners line up with stroked
    // rectangles drawn from the same units.
    return {Px(x) + half, Px(y) + half};
}

QImage NewImage(int w, int h, bool alpha)
{
    // With alpha the image is premultiplied ARGB, cleared to transparent. Without it the image is
    // RGB32, cleared to white.
    QImage image(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(alpha ? Qt::transparent : Qt::white);
    return image;
}

void Antialias(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont BrandFont(double pixelSize, bool bold)
{
    QFont font("Liberation Sans");
    // The pixel size is rounded and never below 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

namespace {

QPen InkPen(const Grid& g, const QColor& c = kInk)
{
    QPen pen(c, g.Pen());
    // Mitre joins and square caps keep outline corners sharp.
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom)
{
    // The gradient runs from r's top edge to its bottom edge, so every fill shades within its own
    // bounds.
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, top);
    grad.setColorAt(1, bottom);
    return grad;
}

// The badge sits in the cell's lower right corner, over whatever the glyph drew.
QRectF BadgeRect(const Grid& g)
{
    // Small cells give the badge the whole lower right quarter, units 24 to 48; larger cells start
    // it at 25.
    return g.Small() ? g.Fill(24, 24, 24, 24) : g.Fill(25, 25, 23, 23);
}

} // namespace

void Page(QPainter& p, const Grid& g, double left, double width)
{
    // The page spans units 3 to 45 down the cell. fold is the dog-ear's leg in units, one unit
    // longer on small grids.
    const double top = 3, height = 42, fold = g.Small() ? 12 : 11;
    const QRectF r = g.Stroke(left, top, width, height);
    const double f = g.Px(fold);
    // The outline cuts f pixels off both edges at the top right corner. The triangle drawn next
    // fills that cut with the ink pen still set.
    QPainterPath outline;
    outline.moveTo(r.left(), r.top());
    outline.lineTo(r.right() - f, r.top());
    outline.lineTo(r.right(), r.top() + f);
    outline.lineTo(r.right(), r.bottom());
    outline.lineTo(r.left(), r.bottom());
    outline.closeSubpath();
    p.setPen(InkPen(g));
    p.setBrush(Vertical(r, kPaper, kPaperShade));
    p.drawPath(outline);

    QPainterPath corner;
    corner.moveTo(r.right() - f, r.top());
    corner.lineTo(r.right() - f, r.top() + f);
    corner.lineTo(r.right(), r.top() + f);
    corner.closeSubpath();
    p.setBrush(QColor(0xC8, 0xD3, 0xE0));
    p.drawPath(corner);

    // The slide on the page: an amber title bar over a blue picture and text lines.
    p.setPen(Qt::NoPen);
    // Content is inset 6 units on small grids and 5 on large ones, on both sides, so span is the
    // width less twice the inset.
    const double inner = left + (g.Small() ? 6 : 5);
    const double span = width - (g.Small() ? 12 : 10);
    p.setBrush(kAmber);
    // The title bar stops short of the dog-ear. With width 32 on a large grid, span is 22 and the
    // bar is 22 - 11 + 4 = 15 units long.
    p.drawRect(g.Fill(inner, g.Small() ? 18 : 17, span - fold + 4, g.Small() ? 4 : 4));
    // Small grids drop the picture and draw two thick text lines. Large grids draw the picture
    // with three shortening lines beside it and one full line below.
    if (g.Small()) {
        p.setBrush(kLine);
        p.drawRect(g.Fill(inner, 27, span, 3));
        p.drawRect(g.Fill(inner, 34, span - 6, 3));
    } else {
        p.setBrush(Vertical(g.Fill(inner, 24, 11, 10), kBlue, kNavy));
        p.drawRect(g.Fill(inner, 24, 11, 10));
        p.setBrush(kLine);
        p.drawRect(g.Fill(inner + 13, 24, span - 13, 2));
        p.drawRect(g.Fill(inner + 13, 28, span - 15, 2));
        p.drawRect(g.Fill(inner + 13, 32, span - 17, 2));
        p.drawRect(g.Fill(inner, 37, span, 2));
    }
}

void Folder(QPainter& p, const Grid& g, bool open, FolderPart part)
{
    const QRectF back = g.Stroke(3, 9, 40, 32);
    // The tab is 14 units along the top edge, then slopes down at 45 degrees to the lower top
    // edge, tabH below.
    const double tab = g.Px(14), tabH = g.Px(g.Small() ? 5 : 4);
    QPainterPath shape;
    shape.moveTo(back.left(), back.top() + tabH);
    shape.lineTo(back.left(), back.top());
    shape.lineTo(back.left() + tab, back.top());
    shape.lineTo(back.left() + tab + tabH, back.top() + tabH);
    shape.lineTo(back.right(), back.top() + tabH);
    shape.lineTo(back.right(), back.bottom());
    shape.lineTo(back.left(), back.bottom());
    shape.closeSubpath();
    // One darkened amber pen serves both the back and the flap.
    p.setPen(InkPen(g, kAmberDark.darker(150)));
    // Back draws only the back, Front only the flap, and Whole draws both; DrawGlyph uses the
    // split to slip a page between them.
    if (part != FolderPart::Front) {
        p.setBrush(Vertical(back, kAmberDark, kAmber));
        p.drawPath(shape);
    }
    if (part == FolderPart::Back)
        return;

    const QRectF front = g.Stroke(3, 18, 40, 23);
    QPainterPath flap;
    // When open, the flap's top edge shifts right by 6 units and overhangs the right side by half
    // that, so the flap leans forward. When closed, it is a plain rectangle.
    if (open) {
        const double slant = g.Px(6);
        flap.moveTo(front.left() + slant, front.top());
        flap.lineTo(front.right() + slant * 0.5, front.top());
        flap.lineTo(front.right(), front.bottom());
        flap.lineTo(front.left(), front.bottom());
        flap.closeSubpath();
    } else {
        flap.addRect(front);
    }
    p.setBrush(Vertical(front, kAmberLight, kAmber));
    p.drawPath(flap);
}

void BadgeCircle(QPainter& p, const Grid& g, const QColor& fill, const QColor& rim)
{
    const QRectF r = BadgeRect(g);
    const double pen = g.Small() ? 1.0 : 1.5;
    // The gradient centre is up and to the left of the middle, which lightens that side. The
    // half-pen inset below keeps the rim inside the badge rectangle.
    QRadialGradient grad(r.center() - QPointF(r.width() * 0.2, r.height() * 0.25), r.width() * 0.8);
    grad.setColorAt(0, fill.lighter(125));
    grad.setColorAt(1, fill);
    p.setPen(QPen(rim, pen));
    p.setBrush(grad);
    p.drawEllipse(r.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
}

void BadgeMinus(QPainter& p, const Grid& g)
{
    BadgeCircle(p, g, kRed, kRedDark);
    const QRectF r = BadgeRect(g);
    // At 48 pixels the badge is 23 pixels wide: the bar is round(4.6) = 5 high, the inset
    // round(5.1) = 5 on each side, and the bar 13 wide.
    const double bar = std::max(2.0, std::round(r.height() / 5));
    const double inset = std::round(r.width() / 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + inset, r.top() + std::round((r.height() - bar) / 2), r.width() - 2 * inset, bar));
}

void BadgeCross(QPainter& p, const Grid& g)
{
    BadgeCircle(p, g, kRed, kRedDark);
    const QRectF r = BadgeRect(g);
    // Each stroke reaches d = 0.27 of the badge width from the centre in both diagonal directions;
    // the pen is at least 1.6 pixels.
    const double d = r.width() * 0.27;
    QPen pen(Qt::white, std::max(1.6, r.width() / 6.5));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(r.center() + QPointF(-d, -d), r.center() + QPointF(d, d));
    p.drawLine(r.center() + QPointF(-d, d), r.center() + QPointF(d, -d));
}

void BadgeTick(QPainter& p, const Grid& g)
{
    BadgeCircle(p, g, kGreen, kGreenDark);
    const QRectF r = BadgeRect(g);
    // The points use fractions of the width on both axes. This works because Fill with equal units
    // gives a square badge.
    const double w = r.width();
    QPen pen(Qt::white, std::max(1.6, w / 6.5));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(r.left() + w * 0.27, r.top() + w * 0.52);
    tick.lineTo(r.left() + w * 0.44, r.top() + w * 0.69);
    tick.lineTo(r.left() + w * 0.74, r.top() + w * 0.33);
    p.drawPath(tick);
}

void Wrench(QPainter& p, const Grid& g)
{
    // A wrench lying across the lower right, jaw up: the "mend" of every repair picture.
    const double s = g.Size();
    // save and restore bracket translate and rotate, so later drawing keeps the cell's own
    // coordinates.
    p.save();
    p.translate(s * 0.64, s * 0.62);
    p.rotate(-45);
    // Every length is a share of the cell, but the shaft is at least 4 pixels. In the rotated
    // frame, negative y runs toward the head.
    const double len = s * 0.62, shaft = std::max(4.0, s * 0.15), head = s * 0.38;
    QPainterPath tool;
    tool.addRoundedRect(QRectF(-shaft / 2, -len * 0.05, shaft, len * 0.62), shaft / 2, shaft / 2);
    QPainterPath jaw;
    jaw.addEllipse(QPointF(0, -len * 0.2), head / 2, head / 2);
    QPainterPath notch;
    notch.addRect(QRectF(-head * 0.17, -len * 0.2 - head * 0.6, head * 0.34, head * 0.62));
    // The rounded shaft is joined to the round head, and then the notch is cut from the head's far
    // side to open the jaw.
    tool = tool.united(jaw).subtracted(notch);
    p.setPen(QPen(kInk, g.Small() ? 1.0 : 1.5));
    QLinearGradient grad(QPointF(-head / 2, 0), QPointF(head / 2, 0));
    grad.setColorAt(0, QColor(0xE4, 0xEA, 0xF0));
    grad.setColorAt(1, kSteel);
    p.setBrush(grad);
    p.drawPath(tool);
    p.restore();
}

void Magnifier(QPainter& p, const Grid& g)
{
    const double s = g.Size();
    const QPointF c(s * 0.62, s * 0.60);
    const double r = s * 0.17;
    QPen handle(kInk, std::max(2.5, s * 0.11));
    handle.setCapStyle(Qt::RoundCap);
    p.setPen(handle);
    // The handle is drawn before the glass, so the lens covers its inner end.
    p.drawLine(c + QPointF(r * 0.75, r * 0.75), c + QPointF(r * 1.9, r * 1.9));
    p.setPen(QPen(kInk, std::max(1.5, s * 0.06)));
    QRadialGradient glass(c - QPointF(r * 0.3, r * 0.3), r * 1.2);
    // An alpha of 235 lets a little of what lies under the lens show through.
    glass.setColorAt(0, QColor(0xFF, 0xFF, 0xFF, 235));
    glass.setColorAt(1, QColor(0xBF, 0xD9, 0xF0, 235));
    p.setBrush(glass);
    p.drawEllipse(c, r, r);
}

void Floppy(QPainter& p, const Grid& g)
{
    // The body spans units 5 to 43, and its top right corner is cut by 6 units.
    const QRectF body = g.Stroke(5, 5, 38, 38);
    const double cut = g.Px(6);
    QPainterPath shape;
    shape.moveTo(body.left(), body.top());
    shape.lineTo(body.right() - cut, body.top());
    shape.lineTo(body.right(), body.top() + cut);
    shape.lineTo(body.right(), body.bottom());
    shape.lineTo(body.left(), body.bottom());
    shape.closeSubpath();
    p.setPen(InkPen(g, kNavy.darker(130)));
    p.setBrush(Vertical(body, kBlue, kNavy));
    p.drawPath(shape);
    p.setPen(Qt::NoPen);
    // Metal shutter at the top, paper label at the bottom.
    p.setBrush(QColor(0xD5, 0xDD, 0xE6));
    p.drawRect(g.Fill(13, 6, 20, 12));
    p.setBrush(kNavy);
    p.drawRect(g.Fill(26, 8, 5, 8));
    p.setBrush(kPaper);
    p.drawRect(g.Fill(10, 25, 28, 17));
    // Large cells get two text lines on the label; small cells get an amber strip along the
    // label's top in their place.
    if (!g.Small()) {
        p.setBrush(kLine);
        p.drawRect(g.Fill(14, 30, 20, 2));
        p.drawRect(g.Fill(14, 35, 15, 2));
    } else {
        p.setBrush(kAmber);
        p.drawRect(g.Fill(10, 25, 28, 4));
    }
}

void RoundSign(QPainter& p, const Grid& g, const QString& letter)
{
    const double s = g.Size();
    const double pen = g.Small() ? 1.0 : 2.0;
    // The circle spans units 3 to 45 and is inset by half the pen, so the rim stays inside.
    const QRectF r =
        QRectF(g.Px(3), g.Px(3), g.Px(45) - g.Px(3), g.Px(45) - g.Px(3)).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QRadialGradient grad(r.center() - QPointF(r.width() * 0.2, r.height() * 0.25), r.width() * 0.75);
    grad.setColorAt(0, kBlue.lighter(135));
    grad.setColorAt(1, kNavy);
    p.setPen(QPen(kNavy.darker(140), pen));
    p.setBrush(grad);
    p.drawEllipse(r);
    p.setPen(Qt::white);
    // An "i" is set at 0.66 of the cell; any other letter at 0.62.
    p.setFont(BrandFont(s * (letter == "i" ? 0.66 : 0.62), true));
    // The text is nudged down half a pixel below 20 pixels, and by 1% of the cell above that.
    p.drawText(r.translated(0, s < 20 ? 0.5 : s * 0.01), Qt::AlignCenter, letter);
}

void StopSign(QPainter& p, const Grid& g)
{
    const double s = g.Size();
    const QPointF c(s / 2, s / 2);
    const double r = s * 0.46, pen = g.Small() ? 1.0 : 2.0;
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees puts a flat edge, not a vertex, at the top, bottom and both
        // sides.
        const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
        octagon << c + QPointF(r * std::cos(a), r * std::sin(a));
    }
    p.setPen(QPen(kRedDark, pen));
    p.setBrush(Vertical(QRectF(0, 0, s, s), kRed.lighter(120), kRed));
    p.drawPolygon(octagon);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The square's side and origin are rounded to whole pixels: at 16 the side is 5 and the origin
    // round(5.5) = 6.
    const double side = std::round(s * 0.34);
    p.drawRect(QRectF(std::round((s - side) / 2), std::round((s - side) / 2), side, side));
}

void ExitDoor(QPainter& p, const Grid& g)
{
    // A door frame with the door swung open and an arrow leaving through it.
    const QRectF frame = g.Stroke(4, 4, 26, 40);
    p.setPen(InkPen(g));
    p.setBrush(QColor(0x3A, 0x4F, 0x66));
    p.drawRect(frame);
    QPolygonF door;
    // The door's hinge edge lies on the frame's left edge at unit 4. Its free edge at unit 20 runs
    // from 8 down to 47, past the frame's bottom at 44, so the door looks swung open.
    door << g.StrokePt(4, 4) << g.StrokePt(20, 8) << g.StrokePt(20, 47) << g.StrokePt(4, 43);
    p.setBrush(Vertical(frame, kAmberLight, kAmber));
    p.drawPolygon(door);
    const double s = g.Size();
    QPen arrow(kGreen, std::max(2.0, s * 0.10));
    arrow.setCapStyle(Qt::FlatCap);
    p.setPen(arrow);
    const double y = std::round(s * 0.52) + (g.Small() ? 0.0 : 0.0);
    // The shaft ends at 0.80 of the cell, inside the head, whose base is at 0.74 and tip at 0.98.
    // The flat cap leaves no rounded end showing.
    p.drawLine(QPointF(s * 0.42, y), QPointF(s * 0.80, y));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    QPolygonF head;
    head << QPointF(s * 0.98, y) << QPointF(s * 0.74, y - s * 0.20) << QPointF(s * 0.74, y + s * 0.20);
    p.drawPolygon(head);
}

void Tick(QPainter& p, const Grid& g)
{
    const double s = g.Size();
    QPainterPath tick;
    tick.moveTo(s * 0.14, s * 0.52);
    tick.lineTo(s * 0.40, s * 0.78);
    tick.lineTo(s * 0.88, s * 0.22);
    // The same path is stroked twice: a wide dark pen first, then a narrower light pen, which
    // leaves a dark edge around the tick.
    QPen under(kGreenDark, std::max(3.5, s * 0.19));
    under.setCapStyle(Qt::RoundCap);
    under.setJoinStyle(Qt::RoundJoin);
    p.setBrush(Qt::NoBrush);
    p.setPen(under);
    p.drawPath(tick);
    QPen over(kGreen.lighter(115), std::max(1.8, s * 0.11));
    over.setCapStyle(Qt::RoundCap);
    over.setJoinStyle(Qt::RoundJoin);
    p.setPen(over);
    p.drawPath(tick);
}

void AppIcon(QPainter& p, double s)
{
    // A slide on a blue tile, cracked and held together by amber stitches.
    const bool tiny = s < 24;
    // Below 24 pixels the icon has no margin, rim, gloss, shadow, text lines or picture, and its
    // title bar is amber. At 64 pixels the margin is 2.
    const double m = tiny ? 0 : std::round(s / 32.0);
    const QRectF tile(m, m, s - 2 * m, s - 2 * m);
    const double radius = s * 0.19;
    QLinearGradient grad(tile.topLeft(), tile.bottomLeft());
    grad.setColorAt(0, kBlue.lighter(112));
    grad.setColorAt(1, kNavy);
    p.setPen(tiny ? Qt::NoPen : QPen(kNavy.darker(140), std::max(1.0, s / 64.0)));
    p.setBrush(grad);
    // Half the rim width: the inset keeps the rim's outer half inside the tile.
    const double pw = tiny ? 0 : std::max(1.0, s / 64.0) / 2;
    p.drawRoundedRect(tile.adjusted(pw, pw, -pw, -pw), radius, radius);
    if (!tiny) {
        // A soft highlight over the upper half.
        QLinearGradient gloss(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
        gloss.setColorAt(0, QColor(255, 255, 255, 60));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gloss);
        // Inset by s/32 at the top and sides and by s/2 at the bottom, so the gloss covers only
        // the upper half.
        p.drawRoundedRect(tile.adjusted(s / 32, s / 32, -s / 32, -s / 2), radius * 0.8, radius * 0.8);
    }

    // The slide spans 14% to 86% across the icon and 25% to 77% down it, each edge rounded to a
    // pixel.
    const QRectF slide(std::round(s * 0.14), std::round(s * 0.25), std::round(s * 0.72), std::round(s * 0.52));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    if (!tiny)
        p.drawRoundedRect(slide.translated(0, s / 40), s * 0.035, s * 0.035);
    p.setBrush(kPaper);
    p.drawRoundedRect(slide, s * 0.035, s * 0.035);
    p.setBrush(tiny ? kAmber : kBlue);
    const double barH = std::max(2.0, std::round(s * 0.09));
    p.drawRect(
        QRectF(slide.left() + std::round(s * 0.06), slide.top() + std::round(s * 0.06), std::round(s * 0.38), barH));
    if (!tiny) {
        p.setBrush(kLine);
        const double lineH = std::max(1.0, std::round(s * 0.035));
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(slide.left() + std::round(s * 0.06), slide.top() + std::round(s * (0.22 + 0.08 * i)),
                              std::round(s * (0.30 - 0.05 * i)), lineH));
        p.setBrush(Vertical(slide, kAmberLight, kAmber));
        p.drawRect(QRectF(slide.left() + std::round(s * 0.42), slide.top() + std::round(s * 0.21), std::round(s * 0.24),
                          std::round(s * 0.22)));
    }

    // The crack runs from top to bottom through the slide; stitches cross it.
    QPolygonF crack;
    const double cx = slide.center().x();
    // Five points zigzag across the slide's centre line, starting just above the slide and ending
    // just below it.
    crack << QPointF(cx + s * 0.03, slide.top() - s * 0.02) << QPointF(cx - s * 0.04, slide.top() + s * 0.14)
          << QPointF(cx + s * 0.04, slide.top() + s * 0.27) << QPointF(cx - s * 0.03, slide.top() + s * 0.40)
          << QPointF(cx + s * 0.02, slide.bottom() + s * 0.02);
    QPen crackPen(kNavy, std::max(1.0, s / 28.0));
    crackPen.setJoinStyle(Qt::MiterJoin);
    p.setPen(crackPen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(crack);
    if (s >= 24) {
        // One stitch across the middle of each inner segment of the crack.
        QPen stitch(kAmber, std::max(1.5, s / 20.0));
        stitch.setCapStyle(Qt::RoundCap);
        p.setPen(stitch);
        // With five points, i runs from 0 to 2, giving three stitches at the midpoints of the
        // first three segments and none on the last. Each stitch is 0.14 of the icon wide, with a
        // slight slope.
        for (int i = 0; i + 2 < crack.size(); ++i) {
            const QPointF c = (crack[i] + crack[i + 1]) / 2.0;
            p.drawLine(c - QPointF(s * 0.07, s * 0.015), c + QPointF(s * 0.07, s * 0.015));
        }
    }
}

void DrawGlyph(QPainter& p, Glyph glyph, int size)
{
    const Grid g(size);
    switch (glyph) {
    case Glyph::Select:
        // A page rising out of an open folder, between its back and its flap.
        Folder(p, g, true, FolderPart::Back);
        p.save();
        // The page moves right by 22% of the cell and shrinks to 3/4. Its Grid keeps the full
        // size, so it snaps at full size before the painter scales it.
        p.translate(std::round(size * 0.22), 0);
        p.scale(0.75, 0.75);
        Page(p, Grid(size), 8, 30);
        p.restore();
        Folder(p, g, true, FolderPart::Front);
        break;
    case Glyph::Remove:
        Page(p, g, 4, 32);
        BadgeMinus(p, g);
        break;
    case Glyph::Repair:
        Page(p, g, 4, 32);
        Wrench(p, g);
        break;
    case Glyph::Browse:
        Folder(p, g, false, FolderPart::Whole);
        Magnifier(p, g);
        break;
    case Glyph::Save: Floppy(p, g); break;
    case Glyph::Help: RoundSign(p, g, QStringLiteral("?")); break;
    case Glyph::About: RoundSign(p, g, QStringLiteral("i")); break;
    case Glyph::Stop: StopSign(p, g); break;
    case Glyph::Exit: ExitDoor(p, g); break;
    case Glyph::Ok: Tick(p, g); break;
    case Glyph::FileFailed:
        Page(p, g, 4, 32);
        BadgeCross(p, g);
        break;
    case Glyph::FileRepaired:
        Page(p, g, 4, 32);
        BadgeTick(p, g);
        break;
    case Glyph::FilePlain: Page(p, g, 9, 30); break;
    }
}

QImage GlyphImage(Glyph glyph, int width, int height, int size)
{
    // NewImage's default alpha gives a transparent background.
    QImage image = NewImage(width, height);
    QPainter p(&image);
    Antialias(p);
    // Integer division centres the cell and rounds down when the difference is odd: width 20 and
    // size 16 give an offset of 2.
    p.translate((width - size) / 2, (height - size) / 2);
    DrawGlyph(p, glyph, size);
    return image;
}

} // namespace art
