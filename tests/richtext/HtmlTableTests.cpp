// Tables: grids with spans, column widths and row heights, stretching, placement,
// borders and nested tables.
#include "DrawerTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlTable, MessageBoxTableWithIconAndCellPadding)
{
    CPPHtmlDrawer drawer;
    drawer.SetImageHandle(0x1234, SolidImage(32, Qt::blue));
    const QString message = QStringLiteral("Saved.");
    const int t = BodyWidth(message);
    const QSize size = drawer.Measure(
        QStringLiteral("<table cellpadding=%1><tr><td width=%2><icon handle=0x%3></td><td>%4</td></tr></table>")
            .arg(5)
            .arg(32)
            .arg(0x1234, 0, 16)
            .arg(message));
    ASSERT_EQ(drawer.Tables().size(), 1u);
    const TableLayout& layout = drawer.Tables()[0];
    EXPECT_EQ(layout.m_columnWidths, (std::vector<int>{42, t + 10}));
    EXPECT_EQ(layout.m_rowHeights, std::vector<int>{42});
    EXPECT_EQ(layout.m_fixedColumns, (std::vector<bool>{true, false}));
    EXPECT_EQ(size, QSize(t + 53 + 1, 42 + 1));

    // Drawn wider, the text column takes all the extra width; the icon sits at (5, 5).
    const QImage image = RenderText(drawer, QSize(t + 53 + 100, 50));
    EXPECT_EQ(drawer.Tables()[0].m_columnWidths, (std::vector<int>{42, t + 110}));
    EXPECT_EQ(Pixel(image, 5, 5), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 36, 36), 0x0000FFu);
    EXPECT_EQ(Pixel(image, 4, 5), 0xFFFFFFu);
    EXPECT_EQ(Pixel(image, 5, 4), 0xFFFFFFu);
    EXPECT_EQ(Pixel(image, 37, 37), 0xFFFFFFu);
}

TEST(HtmlTable, AFixedTableIsPlacedByItsAlignment)
{
    struct Case
    {
        const char* align;
        int left;
    };
    // 100 + twice the margin of 2, no cell spacing: 104 wide in a 500-pixel area.
    for (const Case& c : {Case{"left", 0}, Case{"center", 198}, Case{"right", 396}}) {
        CPPHtmlDrawer drawer;
        const QSize size =
            drawer.Measure(QStringLiteral("<table align=%1><tr><td width=100><a href='x'>x</a></td></tr></table>")
                               .arg(QLatin1String(c.align)));
        EXPECT_EQ(size.width(), 105);
        (void)RenderText(drawer, QSize(500, size.height()));
        ASSERT_EQ(drawer.LinkAreas().size(), 1u);
        // The cell's content starts after the margin; "align" also aligns the text in the cell.
        const int textWidth = BodyWidth(QStringLiteral("x"));
        const int inCell = QLatin1String(c.align) == QLatin1String("center")  ? (100 - textWidth) / 2
                           : QLatin1String(c.align) == QLatin1String("right") ? 100 - textWidth
                                                                              : 0;
        EXPECT_EQ(drawer.LinkAreas()[0].m_rect.left(), c.left + 2 + inCell) << c.align;
    }
}

TEST(HtmlTable, SpansShareWidthAndHeightAndReserveTheirSlots)
{
    CPPHtmlDrawer drawer;
    // Row heights: the two-row cell of 41 over rows of 6 and 6 gives each 14 more,
    // the first row the odd pixel.
    (void)drawer.Measure(QStringLiteral("<table cellpadding=0><tr><td width=10 height=6></td><td width=11 "
                                        "height=6></td><td rowspan=2 width=5 height=41></td></tr>"
                                        "<tr><td colspan=2 width=50 height=6></td></tr></table>"));
    ASSERT_EQ(drawer.Tables().size(), 1u);
    const TableLayout& layout = drawer.Tables()[0];
    EXPECT_EQ(layout.m_columnWidths, (std::vector<int>{24, 26, 5}));
    EXPECT_EQ(layout.m_rowHeights, (std::vector<int>{21, 20}));
    EXPECT_EQ(layout.m_grid[1][1].m_colSpan, kCoveredSlot);
    EXPECT_EQ(layout.m_grid[1][2].m_rowSpan, kCoveredSlot);
    EXPECT_EQ(layout.m_grid[1][0].m_colSpan, 2);

    // A cell of two rows and two columns covers four slots; the next cell of the
    // second row goes after them, and a cell that finds no slot is left out.
    (void)drawer.Measure(QStringLiteral(
        "<table><tr><td rowspan=2 colspan=2>a</td><td>b</td></tr><tr><td>c</td><td>lost</td></tr></table>"));
    const auto& grid = drawer.Tables()[0].m_grid;
    ASSERT_EQ(grid.size(), 2u);
    ASSERT_EQ(grid[0].size(), 3u);
    EXPECT_EQ(grid[0][0].m_colSpan, 2);
    EXPECT_EQ(grid[0][0].m_rowSpan, 2);
    for (const auto& [r, c] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}})
        EXPECT_EQ(grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].m_colSpan, kCoveredSlot) << r << c;
    EXPECT_EQ(grid[1][2].m_colSpan, 1);
    EXPECT_EQ(grid[1][2].m_contentWidth, BodyWidth(QStringLiteral("c")));
}

TEST(HtmlTable, BordersRaiseTheTableAndSinkTheCells)
{
    CPPHtmlDrawer drawer;
    const QSize size = drawer.Measure(
        QStringLiteral("<table border=2 bordercolorlight=red bordercolordark=blue><tr><td>cell</td></tr></table>"));
    const int w = size.width() - 1;
    const int h = size.height() - 1;
    const QImage image = RenderText(drawer, QSize(w, h));
    // The table's 2-pixel border: light on the top and left, dark on the bottom and right.
    for (const int d : {0, 1}) {
        EXPECT_EQ(Pixel(image, d, h / 2), 0xFF0000u) << d;
        EXPECT_EQ(Pixel(image, w / 2, d), 0xFF0000u) << d;
        EXPECT_EQ(Pixel(image, w - 1 - d, h / 2), 0x0000FFu) << d;
        EXPECT_EQ(Pixel(image, w / 2, h - 1 - d), 0x0000FFu) << d;
    }
    // The cell's one-pixel border inside it: dark on the top and left.
    EXPECT_EQ(Pixel(image, 2, h / 2), 0x0000FFu);
    EXPECT_EQ(Pixel(image, w - 3, h / 2), 0xFF0000u);
    EXPECT_EQ(Pixel(image, 3, h / 2), 0xFFFFFFu);
}

TEST(HtmlTable, ADoubleBorderTakesThreePixelsASide)
{
    CPPHtmlDrawer drawer;
    const QSize single = drawer.Measure(QStringLiteral("<table border=1><tr><td>x</td></tr></table>"));
    const QSize doubled = drawer.Measure(QStringLiteral("<table borderstyle=double><tr><td>x</td></tr></table>"));
    EXPECT_EQ(doubled - single, QSize(4, 4));
    const QImage image = RenderText(drawer, doubled - QSize(1, 1));
    const int y = doubled.height() / 2;
    EXPECT_EQ(Pixel(image, 0, y), 0u);
    EXPECT_EQ(Pixel(image, 1, y), 0xFFFFFFu);
    EXPECT_EQ(Pixel(image, 2, y), 0u);
    EXPECT_EQ(Pixel(image, doubled.width() - 2, y), 0u);
    EXPECT_EQ(Pixel(image, doubled.width() - 4, y), 0u);
}

TEST(HtmlTable, NestedTablesAreMeasuredAndDrawnInsideTheirCell)
{
    CPPHtmlDrawer drawer;
    const QSize size = drawer.Measure(QStringLiteral("<table cellpadding=3><tr><td>before<table cellpadding=1 "
                                                     "bgcolor=red><tr><td>inner</td><td>two</td></tr></table>"
                                                     "after</td></tr></table><table><tr><td>last</td></tr></table>"));
    ASSERT_EQ(drawer.Tables().size(), 3u); // the outer one, the one it holds, then the next
    const TableLayout& outer = drawer.Tables()[0];
    const TableLayout& inner = drawer.Tables()[1];
    EXPECT_EQ(inner.m_columnWidths,
              (std::vector<int>{BodyWidth(QStringLiteral("inner")) + 2, BodyWidth(QStringLiteral("two")) + 2}));
    const int innerWidth = inner.m_columnWidths[0] + inner.m_columnWidths[1] + 1;
    const int innerHeight = inner.m_rowHeights[0];
    EXPECT_EQ(outer.m_grid[0][0].m_contentWidth, std::max(innerWidth, BodyWidth(QStringLiteral("before"))));
    EXPECT_EQ(outer.m_grid[0][0].m_contentHeight, 13 + innerHeight + 13);
    EXPECT_EQ(size.height() - 1, outer.m_rowHeights[0] + drawer.Tables()[2].m_rowHeights[0]);

    // Drawn: the inner table's red background starts below "before", inside the margin.
    const QImage image = RenderText(drawer, size - QSize(1, 1));
    EXPECT_EQ(Pixel(image, 3, 3 + 13), 0xFF0000u);
    EXPECT_EQ(Pixel(image, 3, 3 + 12), 0xFFFFFFu);
}

TEST(HtmlTable, BackgroundPictureIsTiledFromTheTablesCornerAndStaysInside)
{
    // A 3 x 2 tile with a colour per pixel, so that a tile placed or cut wrongly shows.
    TempDir dir;
    const QRgb colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0xFF00FF}};
    QImage tile(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            tile.setPixel(x, y, colours[y][x]);
    const QString path = QString::fromStdString((dir / "tile.png").string());
    ASSERT_TRUE(tile.save(path));

    CPPHtmlDrawer drawer;
    const QSize size = drawer.Measure(QStringLiteral("<table background=\"file:%1\" cellpadding=0 cellspacing=0>"
                                                     "<tr><td width=20 height=10></td></tr></table>after")
                                          .arg(path));
    ASSERT_EQ(drawer.Tables().size(), 1u);
    const QImage image = RenderText(drawer, size + QSize(40, 0));
    const TableLayout& layout = drawer.Tables()[0];
    ASSERT_EQ(layout.m_columnWidths, std::vector<int>{20});
    ASSERT_EQ(layout.m_rowHeights, std::vector<int>{10});
    // The picture repeats from the table's corner over the whole table, and no further.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Pixel(image, x, y), colours[y % 2][x % 3]) << x << "," << y;
        for (int x = 20; x < image.width(); ++x)
            ASSERT_EQ(Pixel(image, x, y), 0xFFFFFFu) << x << "," << y;
    }
}

} // namespace
