// The fourth row image is drawn over the plain one at each density it has.
#include "app/RowImages.h"

#include "app/AppResources.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kCell = 20;

// The plain document with a red cross in its lower right corner.
QIcon CrossedOut(const QIcon& plain)
{
    QIcon crossed;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = plain.pixmap(QSize(kCell, kCell), ratio);
        if (pixmap.isNull())
            continue;
        pixmap.setDevicePixelRatio(ratio);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(kCell * 0.5, kCell * 0.5, kCell * 0.45, kCell * 0.45);
        painter.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
        painter.setPen(QPen(QColor(200, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
        painter.end();
        crossed.addPixmap(pixmap);
    }
    return crossed;
}

} // namespace

QVector<QIcon> LoadRowImages()
{
    QVector<QIcon> images = LoadIconStrip(QStringLiteral("bitmaps"), 351, kCell, 3);
    if (images.size() == 3)
        images.append(CrossedOut(images[2]));
    return images;
}
