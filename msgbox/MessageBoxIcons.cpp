// Stock icons come from the style (the theme's when it has them), user icons
// from the icon module.
#include "msgbox/MessageBoxIcons.h"

#include "controls/SystemColors.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <mutex>

namespace {

// SetProgramIcons and UserIcon both take this lock, so the program-wide module is never read while
// it is being replaced.
std::mutex g_programMutex;
IconModule g_programIcons;

QIcon StockIcon(unsigned iconBits)
{
    QStyle::StandardPixmap pixmap;
    switch (iconBits) {
    case MB_ICONHAND: pixmap = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONQUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONEXCLAMATION: pixmap = QStyle::SP_MessageBoxWarning; break;
    case MB_ICONINFORMATION: pixmap = QStyle::SP_MessageBoxInformation; break;
    default: return {};
    }
    // Without a QApplication, for example under a core application only, there is no style to ask,
    // so no stock icon is drawn.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return {};
    return QApplication::style()->standardIcon(pixmap);
}

QIcon UserIcon(const RichMessageBoxParams& params)
{
    // The box's own module wins. The program-wide one is copied under the lock and called after
    // the lock is released.
    IconModule module = params.m_iconModule;
    if (!module) {
        std::lock_guard lock(g_programMutex);
        module = g_programIcons;
    }
    // With no module at all the icon is null, and MessageBoxIcon then returns an empty image.
    return module ? module(params.m_userIcon) : QIcon();
}

} // namespace

void SetProgramIcons(IconModule icons)
{
    std::lock_guard lock(g_programMutex);
    g_programIcons = std::move(icons);
}

QImage MessageBoxIcon(const RichMessageBoxParams& params, qreal devicePixelRatio)
{
    const unsigned bits = params.m_style & MB_ICONMASK;
    const QIcon icon = bits == MB_USERICON ? UserIcon(params) : StockIcon(bits);
    if (icon.isNull())
        return {};
    const int side = GetSystemMetric(kMetricCxIcon);
    // The side is in logical pixels. For example, 32 at a ratio of 1.5 gives a 48 by 48 image.
    const QSize physical(qRound(side * devicePixelRatio), qRound(side * devicePixelRatio));
    // The largest artwork the theme has, scaled to the physical size: QIcon never
    // paints larger than its artwork, which would shrink the icon on dense screens.
    QSize source = physical;
    // expandedTo keeps the larger value of each dimension. With physical 48 and artwork of 32 and
    // 256, the source becomes 256.
    for (const QSize& available : icon.availableSizes())
        source = source.expandedTo(available);
    QImage image = icon.pixmap(source).toImage().scaled(physical, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // KeepAspectRatio can leave non-square art smaller in one direction. A 48 by 36 result is
    // centred on a transparent 48 by 48 image with 6 pixels above and below.
    if (image.size() != physical) {
        QImage framed(physical, QImage::Format_ARGB32_Premultiplied);
        framed.fill(Qt::transparent);
        QPainter painter(&framed);
        painter.drawImage((physical.width() - image.width()) / 2, (physical.height() - image.height()) / 2, image);
        painter.end();
        image = framed;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    // With the ratio set, a painter draws the image at its logical side, not at its physical pixel
    // count.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
