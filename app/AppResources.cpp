// Resource lookup by id: bitmaps under :/bitmaps, button images under :/png, an
// "@2x" file preferred on high-density displays.
#include "app/AppResources.h"

#include "res/Resources.h"

#include <QFile>
#include <QPixmap>

namespace {

QString FindResource(const QString& folder, int id, qreal devicePixelRatio)
{
    // Registers the resources before any QFile::exists check looks for them.
    deckmend::InitDeckmendResources();
    for (const QString& prefix : {QStringLiteral(":/%1/"), QStringLiteral(":/res/%1/")}) {
        const QString base = prefix.arg(folder) + QString::number(id);
        if (devicePixelRatio > 1.0 && QFile::exists(base + QStringLiteral("@2x.png")))
            return base + QStringLiteral("@2x.png");
        if (QFile::exists(base + QStringLiteral(".png")))
            return base + QStringLiteral(".png");
        if (QFile::exists(base + QStringLiteral(".bmp")))
            return base + QStringLiteral(".bmp");
    }
    return {};
}

QImage LoadResourceImage(const QString& folder, int id, qreal devicePixelRatio)
{
    const QString path = FindResource(folder, id, devicePixelRatio);
    if (path.isEmpty())
        return {};
    QImage image(path);
    // Marking an @2x image with ratio 2 makes it draw at its logical size.
    if (path.endsWith(QStringLiteral("@2x.png")))
        image.setDevicePixelRatio(2.0);
    return image;
}

} // namespace

QImage LoadBitmapResource(int id, qreal devicePixelRatio)
{
    return LoadResourceImage(QStringLiteral("bitmaps"), id, devicePixelRatio);
}

QIcon LoadPngIcon(int id)
{
    QIcon icon;
    // The pass at ratio 1 never finds an @2x file. The pass at ratio 2 may add the @2x file, or
    // the same plain file a second time.
    for (const qreal ratio : {1.0, 2.0}) {
        const QString path = FindResource(QStringLiteral("png"), id, ratio);
        if (!path.isEmpty())
            icon.addFile(path);
    }
    return icon;
}

QVector<QIcon> CutImageStrip(const QImage& strip, int cellSize, int count)
{
    QVector<QIcon> cells;
    if (strip.isNull())
        return cells;
    const qreal ratio = strip.devicePixelRatio();
    // Example: 16-unit cells on a strip at ratio 2 are 32 pixels wide. The loop stops at count, or
    // earlier when the next cell would run past the strip's width.
    const int cell = static_cast<int>(cellSize * ratio);
    for (int i = 0; i < count && (i + 1) * cell <= strip.width(); ++i) {
        QPixmap pixmap = QPixmap::fromImage(strip.copy(i * cell, 0, cell, std::min(cell, strip.height())));
        pixmap.setDevicePixelRatio(ratio);
        cells.append(QIcon(pixmap));
    }
    return cells;
}

QVector<QIcon> LoadIconStrip(const QString& folder, int id, int cellSize, int count)
{
    QVector<QIcon> icons = CutImageStrip(LoadResourceImage(folder, id, 1.0), cellSize, count);
    const QImage dense = LoadResourceImage(folder, id, 2.0);
    // The second load carries ratio 2 only when an @2x file was found. Otherwise it is the plain
    // strip again, and nothing is added.
    if (dense.devicePixelRatio() > 1.0) {
        const QVector<QIcon> denseCells = CutImageStrip(dense, cellSize, count);
        for (int i = 0; i < icons.size() && i < denseCells.size(); ++i)
            icons[i].addPixmap(denseCells[i].pixmap(QSize(cellSize, cellSize), 2.0));
    }
    return icons;
}
