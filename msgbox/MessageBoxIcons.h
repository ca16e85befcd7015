// The icon of a box: a stock icon for the icon bits of the style word, or the
// caller's user icon, as a picture of the system icon size (32 x 32).
#pragma once

#include "msgbox/RichMessageBoxParams.h"

#include <QImage>

// The icon's picture at `devicePixelRatio` (sharp on high-density screens); a
// null image when the style asks for no icon or a user icon cannot be loaded.
QImage MessageBoxIcon(const RichMessageBoxParams& params, qreal devicePixelRatio);
