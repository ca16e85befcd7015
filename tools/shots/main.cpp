// deckmend-shots: renders the About box, the splash window and the toolbar strips
// off screen into PNG files, to be looked at (QT_SCALE_FACTOR=2 for a 2x display).
#include "app/CAboutDlg.h"
#include "controls/CHyperLink.h"
#include "controls/CSplashScreenEx.h"
#include "res/Resources.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

namespace {

bool Write(const QPixmap& shot, const QString& path)
{
    if (!shot.save(path)) {
        std::fprintf(stderr, "deckmend-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
    return true;
}

// The splash as it appears: the picture inside its shape, the desktop (grey) outside.
QPixmap SplashShot(CSplashScreenEx& splash)
{
    const QPixmap picture = splash.grab();
    QPixmap shot(picture.size());
    shot.setDevicePixelRatio(picture.devicePixelRatio());
    shot.fill(QColor(0x55, 0x5B, 0x63));
    QPainter p(&shot);
    p.setClipRegion(splash.mask());
    p.drawPixmap(0, 0, picture);
    return shot;
}

// A toolbar strip on a light bar, magnified so each cell can be checked.
QPixmap ToolbarShot(int id, int cell)
{
    const QPixmap strip(deckmend::ToolbarPath(id));
    QPixmap shot(strip.width() + 7 * 6 + 6, cell + 12);
    shot.fill(QColor(0xDD, 0xE7, 0xF3));
    QPainter p(&shot);
    for (int i = 0; i < 7; ++i)
        p.drawPixmap(6 + i * (cell + 6), 6, strip, i * cell, 0, cell, cell);
    return shot;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    const QString suffix = app.devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
    deckmend::InitDeckmendResources();
    bool ok = true;

    CAboutDlg about;
    about.show();
    ok &= Write(about.grab(), out + "/about" + suffix + ".png");
    QApplication::processEvents();

    auto* splash = new CSplashScreenEx(nullptr);
    splash->SetBitmap();
    ok &= Write(SplashShot(*splash), out + "/splash" + suffix + ".png");
    delete splash;

    ok &= Write(ToolbarShot(338, 48), out + "/toolbar-338" + suffix + ".png");
    ok &= Write(ToolbarShot(128, 16), out + "/toolbar-128" + suffix + ".png");
    return ok ? 0 : 1;
}
