// The large pictures, built from the palette and glyphs of the artwork kit.
#include "tools/artwork/Pictures.h"

#include "tools/artwork/ArtKit.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace art {

using namespace colour;

namespace {

// The warm strips share one gradient so the banner, its extension and the badge meet
// without a seam.
void PaintTopStrip(QPainter& p, int width)
{
    // The gradient always spans 72 units, whatever the width, so every column of the strip looks
    // the same. Banner paints it under its scale transform, so at scale 2 the same 72 units fill
    // 144 pixels, while TopGradient paints it unscaled at 72 pixels.
    QLinearGradient grad(0, 0, 0, 72);
    grad.setColorAt(0.0, QColor(0xF9, 0xCD, 0x62));
    grad.setColorAt(0.55, QColor(0xFB, 0xDE, 0x88));
    grad.setColorAt(1.0, kBody);
    p.fillRect(QRect(0, 0, width, 72), grad);
    // This one-unit rule sits on the strip's last row (y 71) and closes off its bottom edge.
    p.fillRect(QRect(0, 71, width, 1), QColor(0xE3, 0xB9, 0x5C));
}

// Both callers here pass a height of 62, so BottomGradient and HintBadge get identical columns and
// the badge matches the strip beside it.
void PaintBottomStrip(QPainter& p, int width, int height)
{
    QLinearGradient grad(0, 0, 0, height);
    grad.setColorAt(0.0, kBody);
    grad.setColorAt(1.0, QColor(0xF5, 0xC8, 0x5A));
    p.fillRect(QRect(0, 0, width, height), grad);
    // The top edge is two rules: the darker one on row 0 uses the same colour as the top strip's
    // bottom rule, and a lighter one sits on row 1.
    p.fillRect(QRect(0, 0, width, 1), QColor(0xE3, 0xB9, 0x5C));
    p.fillRect(QRect(0, 1, width, 1), QColor(255, 246, 214));
}

// The bold second word starts where the light first word's measured advance ends. Because that
// advance includes the trailing space, the two words stay one space apart at any size.
void Wordmark(QPainter& p, QPointF baseline, double size, const QColor& first, const QColor& second)
{
    const QFont light = BrandFont(size, false);
    const QFont bold = BrandFont(size, true);
    p.setFont(light);
    p.setPen(first);
    const QString tavrel = QStringLiteral("Tavrel ");
    p.drawText(baseline, tavrel);
    // The advance is measured with the light font, the one the first word was drawn in; measuring
    // with the bold font would shift the second word.
    const double advance = QFontMetricsF(light).horizontalAdvance(tavrel);
    p.setFont(bold);
    p.setPen(second);
    p.drawText(baseline + QPointF(advance, 0), QStringLiteral("Deckmend"));
}

// The translation moves the icon's origin to the point at, and the save and restore undo it, so
// later drawing keeps the caller's coordinates.
void DrawIconAt(QPainter& p, QPointF at, double size)
{
    p.save();
    p.translate(at);
    AppIcon(p, size);
    p.restore();
}

} // namespace

QImage TopGradient(int width)
{
    QImage image = NewImage(width, 72, false);
    QPainter p(&image);
    PaintTopStrip(p, width);
    return image;
}

QImage Banner(int scale)
{
    QImage image = NewImage(400 * scale, 72 * scale, false);
    QPainter p(&image);
    // Everything below is laid out in 400 x 72 units and the transform multiplies it. At scale 2
    // the picture is 800 x 144 pixels with the same layout.
    p.scale(scale, scale);
    Antialias(p);
    PaintTopStrip(p, 400);
    // The 56-unit icon at (12, 8) covers x 12 to 68 and y 8 to 64, inside the 72-unit strip. The
    // wordmark therefore starts at x 80, clear of the icon.
    DrawIconAt(p, QPointF(12, 8), 56);
    Wordmark(p, QPointF(80, 38), 27, kInk, kNavy);
    p.setFont(BrandFont(12.5, false));
    p.setPen(QColor(0x5A, 0x48, 0x1E));
    p.drawText(QPointF(81, 57), QStringLiteral("Repairs damaged OpenDocument presentations"));
    return image;
}

QImage BottomGradient(int width)
{
    QImage image = NewImage(width, 62, false);
    QPainter p(&image);
    PaintBottomStrip(p, width, 62);
    return image;
}

QImage HintBadge(int scale)
{
    QImage image = NewImage(64 * scale, 62 * scale, false);
    QPainter p(&image);
    p.scale(scale, scale);
    // The 62-unit background is the same strip as BottomGradient, so the badge lines up with it.
    PaintBottomStrip(p, 64, 62);
    Antialias(p);
    const QRectF disc(14, 10, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x55, 0x10, 50));
    // The shadow is the disc moved 1.5 right and 2 down in a translucent fill. It is drawn first,
    // so the disc hides all of it except a lower-right crescent.
    p.drawEllipse(disc.translated(1.5, 2));
    // The gradient's centre is the disc centre (34, 30) minus (8, 10), which is (26, 20). This
    // places the lighter colour up and to the left.
    QRadialGradient grad(disc.center() - QPointF(8, 10), 34);
    grad.setColorAt(0, kBlue.lighter(135));
    grad.setColorAt(1, kNavy);
    p.setPen(QPen(kNavy.darker(140), 1.5));
    p.setBrush(grad);
    // The disc is shrunk by 0.75 on each side, half the 1.5 pen width, so the stroke stays within
    // the 40-unit square.
    p.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
    p.setPen(Qt::white);
    p.setFont(BrandFont(28, true));
    // The text box is the disc moved down one unit, so the centred "?" sits one unit below the
    // disc's centre.
    p.drawText(disc.translated(0, 1), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

QImage MakerLogo(bool onDark, int scale)
{
    QImage image = NewImage(250 * scale, 50 * scale);
    QPainter p(&image);
    p.scale(scale, scale);
    Antialias(p);
    // The maker's mark: an amber ribbon folded into a T on a navy tile.
    const QRectF tile(8, 5, 40, 40);
    QLinearGradient grad(tile.topLeft(), tile.bottomLeft());
    // With onDark, both gradient stops move one step lighter, and the outline below uses kSky
    // instead of darkened navy.
    grad.setColorAt(0, onDark ? kBlue.lighter(125) : kBlue);
    grad.setColorAt(1, onDark ? kBlue : kNavy);
    p.setPen(QPen(onDark ? kSky : kNavy.darker(140), 1));
    p.setBrush(grad);
    // The tile is inset by half the 1-unit pen so the outline stays inside the 40-unit tile.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    QPolygonF bar;
    // The bar runs from x 15 to 41 along y 13 and slants in to 38 at y 20. The stem hangs from
    // that same edge at y 20 down to y 38, its right side slanting from 32 to 29.
    bar << QPointF(15, 13) << QPointF(41, 13) << QPointF(38, 20) << QPointF(15, 20);
    p.drawPolygon(bar);
    p.setBrush(kAmberLight);
    QPolygonF stem;
    stem << QPointF(24, 20) << QPointF(32, 20) << QPointF(29, 38) << QPointF(24, 38);
    p.drawPolygon(stem);

    p.setFont(BrandFont(30, true));
    p.setPen(onDark ? kPaper : kNavy);
    p.drawText(QPointF(57, 31), QStringLiteral("tavrel"));
    QFont small = BrandFont(10.5, false);
    // Absolute letter spacing adds 3.2 units after each letter of the small caption.
    small.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
    p.setFont(small);
    p.setPen(onDark ? kAmberLight : kAmberInk);
    p.drawText(QPointF(59, 44), QStringLiteral("SOFTWARE"));
    return image;
}

QImage KeyOut(const QImage& drawn, const QColor& rim)
{
    // The output has no alpha channel, so the loop below writes every pixel.
    QImage out(drawn.size(), QImage::Format_RGB32);
    // A non-premultiplied format gives straight channel values to blend with the rim colour.
    const QImage src = drawn.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const int a = qAlpha(in[x]);
            // The alpha threshold splits the image: below 128 is outside and becomes the key
            // colour, and 128 or more joins the shape.
            if (a < 128) {
                line[x] = kKey.rgb();
                continue;
            }
            // Each channel is weighted by alpha against the rim colour. For example, alpha 128
            // with channel 255 over a rim of 0 gives (255*128 + 0*127) / 255 = 128, while alpha
            // 255 keeps the pixel unchanged.
            auto mix = [a](int c, int r) { return (c * a + r * (255 - a)) / 255; };
            QRgb c = qRgb(mix(qRed(in[x]), rim.red()), mix(qGreen(in[x]), rim.green()), mix(qBlue(in[x]), rim.blue()));
            if (c == kKey.rgb()) // never let the shape carry the key colour itself
                c = qRgb(254, 0, 255);
            line[x] = c;
        }
    }
    return out;
}

QImage Splash(int scale)
{
    QImage image = NewImage(460 * scale, 260 * scale);
    QPainter p(&image);
    p.scale(scale, scale);
    Antialias(p);
    // The card starts at y 20, leaving the top band free for the icon to rise above it.
    const QRectF card(1, 20, 458, 239);
    QLinearGradient grad(card.topLeft(), card.bottomRight());
    grad.setColorAt(0, kBlue);
    grad.setColorAt(1, kNavy.darker(115));
    p.setPen(QPen(kNavy.darker(150), 2));
    p.setBrush(grad);
    p.drawRoundedRect(card, 20, 20);

    // The amber foot of the card with the maker's name and the version.
    p.save();
    QPainterPath clip;
    // The clip is the card inset by one unit with radius 19. This keeps the foot and the seam
    // inside the card's 2-unit border and rounded corners.
    clip.addRoundedRect(card.adjusted(1, 1, -1, -1), 19, 19);
    p.setClipPath(clip);
    QLinearGradient foot(0, 222, 0, 260);
    foot.setColorAt(0, kAmberLight);
    foot.setColorAt(1, kAmber);
    // The fill runs from y 222 to 262, past the 260-unit picture; the clip trims it to the card.
    p.fillRect(QRectF(0, 222, 460, 40), foot);
    p.fillRect(QRectF(0, 222, 460, 1.5), kAmberDark);
    // A faint stitched seam across the card: the mend.
    QPen seam(QColor(255, 255, 255, 38), 3);
    seam.setDashPattern({3, 3});
    p.setPen(seam);
    // The seam rises from y 196 at the left to y 176 at the right, and its dashes are clipped to
    // the card.
    p.drawLine(QPointF(0, 196), QPointF(460, 176));
    // Restoring here drops the clip, so the text and the icon below can extend outside the card.
    p.restore();

    p.setFont(BrandFont(13, true));
    p.setPen(kInk);
    p.drawText(QRectF(24, 224, 200, 34), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tavrel Software"));
    p.setFont(BrandFont(13, false));
    p.drawText(QRectF(236, 224, 200, 34), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Version 1.0"));

    // The icon stands up out of the card's top edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow is the icon's 124-unit square at (24, 0) moved 4 right and 4 down.
    p.drawRoundedRect(QRectF(28, 4, 124, 124), 24, 24);
    DrawIconAt(p, QPointF(24, 0), 124);
    p.setPen(QPen(QColor(255, 255, 255, 150), 2));
    p.setBrush(Qt::NoBrush);
    // This white rim is a 118-unit square inset 3 units from the icon's square, drawn over the
    // icon.
    p.drawRoundedRect(QRectF(27, 3, 118, 118), 21, 21);

    Wordmark(p, QPointF(170, 82), 34, kSky, kPaper);
    p.setFont(BrandFont(15, false));
    p.setPen(QColor(0xD8, 0xE6, 0xF3));
    p.drawText(QPointF(172, 110), QStringLiteral("Repairs damaged OpenDocument"));
    p.drawText(QPointF(172, 130), QStringLiteral("presentations, slide by slide."));
    // The painter is ended so that all drawing is finished before KeyOut reads the image.
    p.end();
    // Edge pixels are blended over the card's border colour, the same colour as the card's outline
    // pen.
    QImage keyed = KeyOut(image, kNavy.darker(150));
    // The plain picture is returned as it is. This branch also ends the recursion below after one
    // level.
    if (scale == 1)
        return keyed;
    // The window's shape comes from the plain picture: where a plain pixel is part
    // of the shape, none of the dense pixels over it may show the key colour.
    const QImage plain = Splash(1);
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x)
            if (keyed.pixel(x, y) == kKey.rgb() && plain.pixel(x / scale, y / scale) != kKey.rgb())
                keyed.setPixel(x, y, plain.pixel(x / scale, y / scale));
    return keyed;
}

QImage AboutBackground(int scale)
{
    QImage image = NewImage(360 * scale, 334 * scale, false);
    QPainter p(&image);
    p.scale(scale, scale);
    Antialias(p);
    // The maker's banner.
    QLinearGradient banner(0, 0, 0, 96);
    banner.setColorAt(0, kBlue);
    banner.setColorAt(1, kNavy);
    p.fillRect(QRect(0, 0, 360, 96), banner);
    // The logo is drawn at the same scale into 250 x 50 units, so its 250*scale x 50*scale pixels
    // map one to one without resampling. onDark is set because the logo sits on the blue banner.
    p.drawImage(QRectF(55, 22, 250, 50), MakerLogo(true, scale));
    // The 3-unit amber rule covers y 96 to 99, where the grey middle begins.
    p.fillRect(QRect(0, 96, 360, 3), kAmber);

    // Light grey middle with the white frame the texts stand in.
    p.fillRect(QRect(0, 99, 360, 185), QColor(0xEC, 0xEE, 0xF1));
    // The half-unit coordinates centre the 1-unit outline on whole pixels at scale 1.
    const QRectF frame(30.5, 106.5, 297, 134);
    p.setPen(QPen(QColor(0xC6, 0xCE, 0xD8), 1));
    p.setBrush(kPaper);
    p.drawRoundedRect(frame, 6, 6);
    p.setPen(QPen(kAmber, 2));
    p.drawLine(QPointF(48, 135), QPointF(310, 135));

    // Yellow foot with the product icon.
    QLinearGradient foot(0, 284, 0, 334);
    foot.setColorAt(0, kBody);
    foot.setColorAt(1, QColor(0xF5, 0xC8, 0x5A));
    // The foot repeats the bottom strip's gradient and darker rule over y 284 to 334, without the
    // strip's lighter second rule.
    p.fillRect(QRect(0, 284, 360, 50), foot);
    p.fillRect(QRect(0, 284, 360, 1), QColor(0xE3, 0xB9, 0x5C));
    // The 36-unit icon at y 291 ends at y 327, inside the 334-unit height.
    DrawIconAt(p, QPointF(14, 291), 36);
    return image;
}

QImage ListPicture()
{
    QImage image = NewImage(850, 300, false);
    QPainter p(&image);
    Antialias(p);
    // Opacity applies to each following draw, so the icon is drawn at 0.13 and the wordmark at
    // 0.10.
    p.setOpacity(0.13);
    DrawIconAt(p, QPointF(560, 40), 220);
    p.setOpacity(0.10);
    Wordmark(p, QPointF(40, 250), 54, kInk, kNavy);
    return image;
}

QImage HandCursor()
{
    QImage image = NewImage(32, 32);
    QPainter p(&image);
    Antialias(p);
    // A pointing hand whose finger tip is the hot spot (12, 1).
    QPainterPath hand;
    hand.addRoundedRect(QRectF(9.5, 0.5, 5.5, 17), 2.75, 2.75);
    hand.addRoundedRect(QRectF(14.5, 9, 5, 10), 2.5, 2.5);
    hand.addRoundedRect(QRectF(19, 10.5, 4.8, 9), 2.4, 2.4);
    hand.addRoundedRect(QRectF(23.3, 12.5, 4.5, 8), 2.25, 2.25);
    QPainterPath thumb;
    thumb.moveTo(10, 17);
    thumb.lineTo(5.5, 13.5);
    thumb.cubicTo(3.5, 12, 1.5, 14.5, 3, 16.5);
    thumb.lineTo(9, 24);
    thumb.lineTo(10, 24);
    thumb.closeSubpath();
    QPainterPath palm;
    palm.addRoundedRect(QRectF(8.5, 14, 19.3, 13), 4, 4);
    // Uniting the fingers, thumb and palm gives one outline, and simplified removes the inner
    // edges. The stroke therefore traces only the outer contour.
    hand = hand.united(thumb).united(palm).simplified();
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    // Creases between the folded fingers.
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.drawLine(QPointF(15, 14), QPointF(15, 18));
    p.drawLine(QPointF(19.5, 14), QPointF(19.5, 18.5));
    p.drawLine(QPointF(23.7, 15.5), QPointF(23.7, 19));
    // The cuff.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(kNavy);
    // The cuff covers y 27.5 to 31.5, within the 32-pixel image.
    p.drawRect(QRectF(10.5, 27.5, 16, 4));
    return image;
}

QImage Icon(int size)
{
    // The icon is drawn at its pixel size directly, with no scale transform.
    QImage image = NewImage(size, size);
    QPainter p(&image);
    Antialias(p);
    AppIcon(p, size);
    return image;
}

} // namespace art
