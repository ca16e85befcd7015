// The pictures in the resources: each at the size the program draws it, the
// opaque ones opaque, the list images in their three cells, the desktop entry valid.
#include "res/Resources.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct Picture
{
    const char* path;
    int width, height;
    bool opaque;
};

TEST(Artwork, EveryPictureHasItsSize)
{
    deckmend::InitDeckmendResources();
    const Picture pictures[] = {
        {":/bitmaps/311.png", 64, 62, true},      {":/bitmaps/312.png", 820, 62, true},
        {":/bitmaps/315.png", 100, 72, true},     {":/bitmaps/316.png", 400, 72, true},
        {":/bitmaps/319.png", 460, 260, true},    {":/bitmaps/327.png", 360, 334, true},
        {":/bitmaps/330.png", 250, 50, false},    {":/bitmaps/351.png", 60, 20, false},
        {":/bitmaps/352.png", 850, 300, true},    {":/png/331.png", 23, 20, false},
        {":/png/332.png", 23, 20, false},         {":/png/333.png", 23, 20, false},
        {":/png/334.png", 23, 20, false},         {":/png/335.png", 23, 20, false},
        {":/png/336.png", 23, 20, false},         {":/png/337.png", 20, 20, false},
        {":/png/359.png", 20, 20, false},         {":/toolbar/338.png", 7 * 48, 48, false},
        {":/toolbar/128.png", 7 * 16, 16, false}, {":/cursors/354.png", 32, 32, false},
        {":/icons/128/16.png", 16, 16, false},    {":/icons/128/22.png", 22, 22, false},
        {":/icons/128/24.png", 24, 24, false},    {":/icons/128/32.png", 32, 32, false},
        {":/icons/128/48.png", 48, 48, false},    {":/icons/128/64.png", 64, 64, false},
        {":/icons/128/128.png", 128, 128, false}, {":/icons/128/256.png", 256, 256, false},
    };
    int denseCount = 0;
    for (const Picture& p : pictures) {
        const QImage image(QString::fromLatin1(p.path));
        ASSERT_FALSE(image.isNull()) << p.path;
        EXPECT_EQ(image.size(), QSize(p.width, p.height)) << p.path;
        if (p.opaque) {
            EXPECT_FALSE(image.hasAlphaChannel()) << p.path << " is a 24-bit picture";
        }
        // A picture drawn again for displays of twice the density is twice the size.
        QString dense = QString::fromLatin1(p.path);
        dense.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        if (QFile::exists(dense)) {
            ++denseCount;
            EXPECT_EQ(QImage(dense).size(), 2 * QSize(p.width, p.height)) << dense.toStdString();
        }
    }
    // The glyph pictures (the buttons', the list's, the toolbars'), the banner,
    // the hint badge, the maker's logo, the About background and the splash.
    EXPECT_EQ(denseCount, 16);
}

// Counts the pixels of one cell that are clearly red, clearly green, or drawn at all.
struct CellInk
{
    int red = 0, green = 0, drawn = 0;
};

CellInk Ink(const QImage& strip, int cell, int size)
{
    CellInk ink;
    for (int y = 0; y < size; ++y)
        for (int x = cell * size; x < (cell + 1) * size; ++x) {
            const QColor c = strip.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            ++ink.drawn;
            ink.red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            ink.green += c.green() > 110 && c.red() < 100 && c.blue() < 120;
        }
    return ink;
}

TEST(Artwork, FileListImagesInTheirCells)
{
    deckmend::InitDeckmendResources();
    const QImage strip(QStringLiteral(":/bitmaps/351.png"));
    struct Cell
    {
        int index;
        bool red;
        bool green;
        const char* meaning;
    };
    const Cell cells[] = {
        {0, true, false, "document with a red repair mark"},
        {1, false, true, "document with a green tick"},
        {2, false, false, "plain document"},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.meaning);
        const CellInk ink = Ink(strip, c.index, 20);
        EXPECT_GT(ink.drawn, 100);
        EXPECT_EQ(ink.red > 10, c.red);
        EXPECT_EQ(ink.green > 10, c.green);
    }
}

TEST(Artwork, ToolbarCellsAreDrawnAndDistinct)
{
    deckmend::InitDeckmendResources();
    for (const auto& [id, size] : {std::pair{338, 48}, std::pair{128, 16}}) {
        const QImage strip(deckmend::ToolbarPath(id));
        std::vector<QImage> cells;
        for (int i = 0; i < 7; ++i) {
            cells.push_back(strip.copy(i * size, 0, size, size));
            EXPECT_GT(Ink(strip, i, size).drawn, size * size / 5) << id << " cell " << i;
            for (int j = 0; j < i; ++j)
                EXPECT_NE(cells[i], cells[j]) << id << " cells " << i << " and " << j;
        }
    }
}

TEST(Artwork, HandCursorPointsWithItsHotSpot)
{
    deckmend::InitDeckmendResources();
    const QImage cursor(deckmend::CursorPath(deckmend::kHandCursorId));
    // The finger tip covers the hot spot; the corner above it is empty.
    EXPECT_GT(cursor.pixelColor(deckmend::kHandCursorHotSpot + QPoint(0, 1)).alpha(), 128);
    EXPECT_EQ(cursor.pixelColor(0, 0).alpha(), 0);
}

TEST(Artwork, SplashPictureKeysOutItsCorners)
{
    deckmend::InitDeckmendResources();
    const QImage splash(QStringLiteral(":/bitmaps/319.png"));
    const QRgb key = qRgb(255, 0, 255);
    EXPECT_EQ(splash.pixel(0, 0), key);
    EXPECT_EQ(splash.pixel(459, 0), key);
    EXPECT_EQ(splash.pixel(0, 259), key);
    EXPECT_NE(splash.pixel(230, 150), key);

    // The window's shape comes from the plain picture, so the dense one may show
    // the key colour only where the plain one does: no pink fringe at scale 2.
    const QImage dense(QStringLiteral(":/bitmaps/319@2x.png"));
    ASSERT_EQ(dense.size(), 2 * splash.size());
    int fringe = 0;
    for (int y = 0; y < dense.height(); ++y)
        for (int x = 0; x < dense.width(); ++x)
            fringe += dense.pixel(x, y) == key && splash.pixel(x / 2, y / 2) != key;
    EXPECT_EQ(fringe, 0);
}

TEST(DesktopEntry, PassesDesktopFileValidate)
{
    const QString entry = QStringLiteral(DECKMEND_SOURCE_DIR "/res/desktop/tavrel-deckmend.desktop");
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_TRUE(validate.waitForStarted()) << "desktop-file-validate is missing: run scripts/setup";
    ASSERT_TRUE(validate.waitForFinished());
    EXPECT_EQ(validate.exitCode(), 0);
    EXPECT_EQ(validate.readAll(), QByteArray()) << "no warnings either";

    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nName=Tavrel Deckmend\n"));
    EXPECT_TRUE(text.contains("\nMimeType=application/vnd.oasis.opendocument.presentation;\n"));
    EXPECT_TRUE(text.contains("\nIcon=tavrel-deckmend\n"));
    EXPECT_TRUE(text.contains("Categories=Office;"));
}

} // namespace
