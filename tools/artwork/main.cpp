// deckmend-artwork: draws every picture of the program into a resource folder,
// named by resource id, and optionally a contact sheet to look them over.
#include "tools/artwork/ArtKit.h"
#include "tools/artwork/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <vector>

namespace {

using art::Glyph;

bool Save(const QImage& image, const QString& path, bool opaque)
{
    QDir().mkpath(QFileInfo(path).path());
    // Bitmaps are opaque 24-bit pictures; the rest keep their transparency.
    const QImage out =
        opaque ? image.convertToFormat(QImage::Format_RGB888) : image.convertToFormat(QImage::Format_ARGB32);
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "deckmend-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The toolbar's command order: Select, Remove, Repair, Browse, Save, Help, About.
const std::vector<Glyph> kToolbar = {Glyph::Select, Glyph::Remove, Glyph::Repair, Glyph::Browse,
                                     Glyph::Save,   Glyph::Help,   Glyph::About};

// The file name suffix of a picture drawn for a display density: "" or "@2x".
QString Density(int scale)
{
    return scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
}

QImage Strip(const std::vector<Glyph>& glyphs, int cell)
{
    QImage strip = art::NewImage(int(glyphs.size()) * cell, cell);
    QPainter p(&strip);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        p.drawImage(int(i) * cell, 0, art::GlyphImage(glyphs[i], cell, cell, cell));
    return strip;
}

QImage Sheet(const QString& res)
{
    // Every picture on one page, small ones magnified four times, for a designer's eye.
    const QStringList small = {"png/331.png",      "png/332.png",     "png/333.png",     "png/334.png",
                               "png/335.png",      "png/336.png",     "png/337.png",     "png/359.png",
                               "bitmaps/351.png",  "toolbar/128.png", "cursors/354.png", "icons/128/16.png",
                               "icons/128/24.png", "icons/128/32.png"};
    QImage sheet(1000, 900, QImage::Format_RGB32);
    sheet.fill(QColor(0xEF, 0xEF, 0xEF));
    QPainter p(&sheet);
    int x = 10, y = 10, rowH = 0;
    for (const QString& name : small) {
        const QImage img(res + "/" + name);
        const QImage big = img.scaled(img.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (x + big.width() > 990) {
            x = 10;
            y += rowH + 10;
            rowH = 0;
        }
        p.drawImage(x, y, big);
        x += big.width() + 10;
        rowH = std::max(rowH, big.height());
    }
    y += rowH + 10;
    p.drawImage(10, y, QImage(res + "/toolbar/338.png"));
    p.drawImage(360, y, QImage(res + "/icons/128/48.png"));
    p.drawImage(420, y, QImage(res + "/icons/128/64.png"));
    p.drawImage(500, y, QImage(res + "/icons/128/128.png"));
    p.drawImage(10, y + 60, QImage(res + "/bitmaps/311.png"));
    p.drawImage(80, y + 60, QImage(res + "/bitmaps/330.png"));
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: deckmend-artwork RES-FOLDER [--sheet OUT.png]\n");
        return 2;
    }
    const QString res = args[1];
    bool ok = true;
    // Pictures are named by id; those drawn again at twice the size ("@2x") for
    // displays of twice the density, where the plain ones would be magnified and
    // blurred, get the suffix. Bitmaps are opaque unless they say otherwise.
    auto bitmap = [&](int id, int scale, const QImage& img, bool opaque = true) {
        ok &= Save(img, QString("%1/bitmaps/%2%3.png").arg(res).arg(id).arg(Density(scale)), opaque);
    };
    auto png = [&](int id, int scale, const QImage& img) {
        ok &= Save(img, QString("%1/png/%2%3.png").arg(res).arg(id).arg(Density(scale)), false);
    };

    const std::vector<Glyph> rowImages = {Glyph::FileFailed, Glyph::FileRepaired, Glyph::FilePlain};
    for (const int scale : {1, 2}) {
        bitmap(311, scale, art::HintBadge(scale));
        bitmap(316, scale, art::Banner(scale));
        bitmap(319, scale, art::Splash(scale));
        bitmap(327, scale, art::AboutBackground(scale));
        bitmap(330, scale, art::MakerLogo(false, scale), false);
        bitmap(351, scale, Strip(rowImages, 20 * scale), false);
    }
    bitmap(312, 1, art::BottomGradient(820));
    bitmap(315, 1, art::TopGradient(100));
    bitmap(352, 1, art::ListPicture());

    // Button pictures: 23 x 20 with the 20-pixel glyph centred, Save and OK 20 x 20.
    const std::pair<int, Glyph> buttons[] = {{331, Glyph::Select}, {332, Glyph::Repair}, {333, Glyph::Remove},
                                             {334, Glyph::Stop},   {335, Glyph::Exit},   {336, Glyph::Browse}};
    for (const int scale : {1, 2}) {
        for (const auto& [id, glyph] : buttons)
            png(id, scale, art::GlyphImage(glyph, 23 * scale, 20 * scale, 20 * scale));
        png(337, scale, art::GlyphImage(Glyph::Save, 20 * scale, 20 * scale, 20 * scale));
        png(359, scale, art::GlyphImage(Glyph::Ok, 20 * scale, 20 * scale, 20 * scale));
        ok &= Save(Strip(kToolbar, 48 * scale), res + "/toolbar/338" + Density(scale) + ".png", false);
        ok &= Save(Strip(kToolbar, 16 * scale), res + "/toolbar/128" + Density(scale) + ".png", false);
    }
    ok &= Save(art::HandCursor(), res + "/cursors/354.png", false);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        ok &= Save(art::Icon(size), QString("%1/icons/128/%2.png").arg(res).arg(size), false);

    if (args.size() >= 4 && args[2] == "--sheet")
        ok &= Sheet(res).save(args[3]);
    return ok ? 0 : 1;
}
