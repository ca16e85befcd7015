// Pictures of the program's resources, by their numeric id. A picture that is
// missing gives a null image, which callers skip.
#pragma once

#include <QIcon>
#include <QImage>
#include <QVector>

// A bitmap (311, 312, 315, 316, 351, 352 …), at twice the size when the display
// asks for it and the resources have it.
QImage LoadBitmapResource(int id, qreal devicePixelRatio = 1.0);
// A button image (PNG 331 to 337, 359).
QIcon LoadPngIcon(int id);
// A strip of square cells of the given logical size cut into icons.
QVector<QIcon> CutImageStrip(const QImage& strip, int cellSize, int count);
// A strip resource (folder "toolbar" or "bitmaps") cut into icons that hold the
// plain cells and, where the resources have them, the cells drawn at twice the
// size, so each icon is sharp on whichever display it is shown.
QVector<QIcon> LoadIconStrip(const QString& folder, int id, int cellSize, int count);
