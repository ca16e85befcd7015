// Painting the view: banner, top gradient, the yellow body, the bottom gradient
// and the badge, composed in one off-screen image and copied once.
#include "app/AppResources.h"
#include "app/CPellamView.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

// The banner (bitmap 316) at the top left; the top gradient (315) runs on to the right edge.
constexpr int kBannerWidth = 400;
constexpr int kBannerHeight = 72;
// The body between the top and the bottom gradient.
const QColor kBodyYellow(252, 230, 154);

} // namespace

void CPellamView::paintEvent(QPaintEvent* event)
{
    const QRect box = event->rect();
    const qreal ratio = devicePixelRatioF();
    const qreal artRatio = ratio > 1.0 ? 2.0 : 1.0;
    QImage buffer((QSizeF(box.size()) * ratio).toSize(), QImage::Format_RGB32);
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&buffer);
        painter.translate(-box.topLeft());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const int cx = width();
        const int cy = height();
        // A bitmap that fails to load is skipped.
        const QImage banner = LoadBitmapResource(316, artRatio);
        if (!banner.isNull())
            painter.drawImage(QRect(0, 0, kBannerWidth, kBannerHeight), banner);
        const QImage topGradient = LoadBitmapResource(315, artRatio);
        if (!topGradient.isNull() && cx > kBannerWidth)
            painter.drawImage(QRect(kBannerWidth, 0, cx - kBannerWidth, kBannerHeight), topGradient);
        painter.fillRect(QRect(QPoint(0, kBannerHeight), QPoint(cx - 1, cy - 51)), kBodyYellow);
        const QImage bottomGradient = LoadBitmapResource(312, artRatio);
        if (!bottomGradient.isNull())
            painter.drawImage(QRect(0, cy - 60, cx, 62), bottomGradient);
        const QImage badge = LoadBitmapResource(311, artRatio);
        if (!badge.isNull())
            painter.drawImage(QRect(0, cy - 60, 64, 62), badge);
    }
    QPainter(this).drawImage(box.topLeft(), buffer);
}
