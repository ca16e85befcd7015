// Registers the picture resources; the library is static, so the registration
// must be referenced from here or the linker drops it.
#include "res/Resources.h"

static void RegisterDeckmendResources()
{
    Q_INIT_RESOURCE(deckmend);
}

namespace deckmend {

void InitDeckmendResources()
{
    static const bool registered = (RegisterDeckmendResources(), true);
    (void)registered;
}

QString BitmapPath(int id)
{
    return QStringLiteral(":/bitmaps/%1.png").arg(id);
}
QString DenseBitmapPath(int id)
{
    return QStringLiteral(":/bitmaps/%1@2x.png").arg(id);
}
QString PngPath(int id)
{
    return QStringLiteral(":/png/%1.png").arg(id);
}
QString ToolbarPath(int id)
{
    return QStringLiteral(":/toolbar/%1.png").arg(id);
}
QString IconPath(int size)
{
    return QStringLiteral(":/icons/128/%1.png").arg(size);
}
QString CursorPath(int id)
{
    return QStringLiteral(":/cursors/%1.png").arg(id);
}

} // namespace deckmend
