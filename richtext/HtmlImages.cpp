// Loading the markup's images and drawing them through the drawing effects in a
// buffer of device pixels.
#include "richtext/HtmlImages.h"

#include "controls/SystemColors.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QImage LoadResourceImage(int id, HtmlImageKind kind)
{
    // Pictures of the program's resources are named by their id; icons have a
    // folder of their own, bitmaps another.
    const QString first =
        kind == HtmlImageKind::Icon ? QStringLiteral(":/icons/%1.png") : QStringLiteral(":/bitmaps/%1.png");
    const QString second =
        kind == HtmlImageKind::Icon ? QStringLiteral(":/bitmaps/%1.png") : QStringLiteral(":/icons/%1.png");
    for (const QString& pattern : {first, second, QStringLiteral(":/bitmaps/%1.bmp")}) {
        const QString path = pattern.arg(id);
        if (QFile::exists(path)) {
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

// A size value or a percentage of the natural size.
int Scaled(const SizeOrPercent& size, int natural)
{
    // A fixed size below 0 becomes 0. A percentage is worked out in 64 bits and clamped to
    // 0..32768, so 50% of 33 gives 16.
    if (!size.m_percent)
        return std::max(0, size.m_value);
    return static_cast<int>(std::clamp<qint64>(qint64{natural} * size.m_value / 100, 0, 1 << 15));
}

QSize LogicalSize(const QImage& image)
{
    // The ratio is taken as at least 1. A 64 by 64 image with ratio 2 is 32 by 32 logical pixels.
    const double ratio = std::max(1.0, image.devicePixelRatio());
    return QSize(static_cast<int>(std::lround(image.width() / ratio)),
                 static_cast<int>(std::lround(image.height() / ratio)));
}

bool CutFrame(const HtmlImage& attributes, const QImage& strip, QSize frame, LoadedHtmlImage& loaded)
{
    // The frame size is logical, so it is turned into strip pixels first. Only whole frames count.
    const double ratio = std::max(1.0, strip.devicePixelRatio());
    const int frameW = static_cast<int>(std::lround(frame.width() * ratio));
    const int frameH = static_cast<int>(std::lround(frame.height() * ratio));
    if (frameW <= 0 || frameH <= 0)
        return false;
    const int columns = strip.width() / frameW;
    const int rows = strip.height() / frameH;
    // A strip of 160 by 32 cut into 32 by 32 frames has 5 columns and 1 row. Index 3 is copied
    // from x 96, y 0, and an index of 5 fails.
    if (columns == 0 || rows == 0 || attributes.m_index < 0 || attributes.m_index >= columns * rows)
        return false;
    loaded.m_image =
        strip.copy((attributes.m_index % columns) * frameW, (attributes.m_index / columns) * frameH, frameW, frameH);
    loaded.m_image.setDevicePixelRatio(ratio);
    // Percentages of width and height are taken of the logical frame size, not the strip pixels.
    loaded.m_size = QSize(Scaled(attributes.m_width, frame.width()), Scaled(attributes.m_height, frame.height()));
    return true;
}

} // namespace

bool LoadHtmlImage(QStringView tag, const HtmlImage& attributes, const HtmlImageSources& sources,
                   LoadedHtmlImage& loaded)
{
    // The result is reset, so a failed load leaves nothing behind from an earlier call.
    loaded = {};
    loaded.m_kind = tag == u"icon" ? HtmlImageKind::Icon : HtmlImageKind::Bitmap;
    QImage image;
    bool fromHandle = false;
    // Only the first source that is given is tried, in this order: resource id, file, module id,
    // handle. A file that fails to load does not fall back to a handle.
    if (attributes.m_idres != 0)
        image = LoadResourceImage(attributes.m_idres, loaded.m_kind);
    else if (!attributes.m_file.isEmpty())
        image = QImage(attributes.m_file);
    else if (attributes.m_iddll != 0)
        return false; // no resource modules here: nothing is drawn, as when one is missing
    else if (attributes.m_handle != 0) {
        // A handle that is not registered gives a null image. For "ilst" that falls back to the
        // image list strip; for other tags it fails.
        image = sources.m_handles.value(attributes.m_handle);
        fromHandle = true;
    }

    if (tag == u"ilst") {
        if (image.isNull()) {
            if (sources.m_imageList.isNull())
                return false;
            return CutFrame(attributes, sources.m_imageList, sources.m_imageListFrame, loaded);
        }
        const QSize natural = LogicalSize(image);
        int cx = attributes.m_cx;
        int cy = attributes.m_cy;
        // With no cx and no cy, a 160 by 32 strip is cut into square frames of 32. When only one
        // is given, the other takes its value.
        if (cx <= 0 && cy <= 0)
            cx = cy = std::min(natural.width(), natural.height());
        else if (cx <= 0)
            cx = cy;
        else if (cy <= 0)
            cy = cx;
        return CutFrame(attributes, image, QSize(cx, cy), loaded);
    }
    if (image.isNull())
        return false;
    loaded.m_image = image;
    // An icon from a file or resource is sized against the system icon size. An icon from a handle
    // is sized against its own logical size, like a bitmap.
    if (loaded.m_kind == HtmlImageKind::Icon && !fromHandle) {
        // An icon is loaded at the size asked for: the system icon size scaled, or pixels.
        const int side = GetSystemMetric(kMetricCxIcon);
        loaded.m_size = QSize(Scaled(attributes.m_width, side), Scaled(attributes.m_height, side));
    } else {
        const QSize natural = LogicalSize(image);
        loaded.m_size =
            QSize(Scaled(attributes.m_width, natural.width()), Scaled(attributes.m_height, natural.height()));
    }
    // A width or height of 0 fails, so nothing is drawn.
    return !loaded.m_size.isEmpty();
}

void DrawHtmlImage(QPainter& dc, CPPDrawManager& effects, const LoadedHtmlImage& image, const QPoint& at,
                   unsigned flags, bool useMask, ColorRef mask, const HtmlShadowSettings& shadow, ColorRef colour)
{
    // Any shadow flag the caller passes is cleared. One shadow flag is added back only when the
    // shadow settings are on, hard or soft as shadow.m_graded says.
    std::uint32_t drawFlags = flags & ~static_cast<unsigned>(kImageEffectShadow | kImageEffectSoftShadow);
    // Offset mode moves an image without a shadow too, so it is on only with one.
    const bool withShadow = (flags & (kImageEffectShadow | kImageEffectSoftShadow)) != 0 && shadow.IsOn();
    if (withShadow)
        drawFlags |= shadow.m_graded ? kImageEffectSoftShadow : kImageEffectShadow;

    // Only positive offsets make the box larger. A shadow to the left or above is not included in
    // the box.
    const QRect box(at, image.m_size + (withShadow ? QSize(std::max(0, shadow.m_offsetX), std::max(0, shadow.m_offsetY))
                                                   : QSize(0, 0)));
    // Shadows and alpha read the target back, which works only on an image seen
    // without scaling: the box is copied out in device pixels, drawn there, and put back.
    const QTransform toDevice = dc.deviceTransform();
    QImage* target =
        dc.device() && dc.device()->devType() == QInternal::Image ? static_cast<QImage*>(dc.device()) : nullptr;
    // Rotation, shearing or a negative scale fails this test, and so does drawing on a device
    // other than a QImage. Those cases are drawn straight through the painter.
    const bool scaledOnly = toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m22() > 0;
    if (target == nullptr || !scaledOnly) {
        auto draw = [&](QPainter& p) {
            if (image.m_kind == HtmlImageKind::Icon)
                effects.PaintIcon(p, at.x(), at.y(), image.m_size.width(), image.m_size.height(),
                                  IconFromImage(image.m_image), drawFlags, withShadow, shadow.m_offsetX,
                                  shadow.m_offsetY, shadow.m_blurX, shadow.m_blurY, colour);
            else
                effects.PaintImage(p, at.x(), at.y(), image.m_size.width(), image.m_size.height(), image.m_image,
                                   useMask, mask, drawFlags, withShadow, shadow.m_offsetX, shadow.m_offsetY,
                                   shadow.m_blurX, shadow.m_blurY, colour);
        };
        draw(dc);
        return;
    }
    const double scale = toDevice.m11();
    // The box is clipped to the target image. A box that lies wholly outside it draws nothing.
    const QRect deviceBox = toDevice.mapRect(QRectF(box)).toAlignedRect().intersected(target->rect());
    if (deviceBox.isEmpty())
        return;
    // The copy holds the pixels already drawn underneath, so the effects can blend over them.
    // ARGB32 gives them a fixed format to work on.
    QImage buffer = target->copy(deviceBox).convertToFormat(QImage::Format_ARGB32);
    buffer.setDevicePixelRatio(1.0);
    const QPointF deviceAt = toDevice.map(QPointF(at));
    const int x = static_cast<int>(std::lround(deviceAt.x())) - deviceBox.left();
    const int y = static_cast<int>(std::lround(deviceAt.y())) - deviceBox.top();
    // Sizes, offsets and blur are scaled to device pixels and rounded, so 32 pixels at scale 1.5
    // give 48.
    const int w = static_cast<int>(std::lround(image.m_size.width() * scale));
    const int h = static_cast<int>(std::lround(image.m_size.height() * scale));
    const int dx = static_cast<int>(std::lround(shadow.m_offsetX * scale));
    const int dy = static_cast<int>(std::lround(shadow.m_offsetY * scale));
    const int blurX = static_cast<int>(std::lround(shadow.m_blurX * scale));
    const int blurY = static_cast<int>(std::lround(shadow.m_blurY * scale));
    QImage source = image.m_image;
    // With ratio 1 the effects take the source's pixels as device pixels and draw them into w by
    // h.
    source.setDevicePixelRatio(1.0);
    {
        QPainter p(&buffer);
        if (image.m_kind == HtmlImageKind::Icon)
            effects.PaintIcon(p, x, y, w, h, IconFromImage(source), drawFlags, withShadow, dx, dy, blurX, blurY,
                              colour);
        else
            effects.PaintImage(p, x, y, w, h, source, useMask, mask, drawFlags, withShadow, dx, dy, blurX, blurY,
                               colour);
    }
    // With the ratio set back to the scale, drawImage at the logical position covers exactly
    // deviceBox.
    buffer.setDevicePixelRatio(scale);
    dc.save();
    // The buffer already holds the blended background. Source mode replaces the target's pixels,
    // which keeps the alpha from being applied a second time.
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.drawImage(toDevice.inverted().map(QPointF(deviceBox.topLeft())), buffer);
    dc.restore();
}
