// The program's pictures in the Qt resource system, named by resource id
// (":/bitmaps/316.png"); call InitDeckmendResources() once before loading any.
#pragma once

#include <QPoint>
#include <QString>

namespace deckmend {

void InitDeckmendResources();

// Paths of the pictures by kind and id.
QString BitmapPath(int id);      // ":/bitmaps/<id>.png", opaque pictures
QString DenseBitmapPath(int id); // ":/bitmaps/<id>@2x.png", drawn at twice the size where there is one
QString PngPath(int id);         // ":/png/<id>.png", button pictures
QString ToolbarPath(int id);     // ":/toolbar/<id>.png", one cell per command, 338 (48 px) and 128 (16 px)
QString IconPath(int size);      // ":/icons/128/<size>.png", the application icon

inline constexpr int kHandCursorId = 354;
inline constexpr QPoint kHandCursorHotSpot{12, 1};
QString CursorPath(int id); // ":/cursors/<id>.png"

} // namespace deckmend
