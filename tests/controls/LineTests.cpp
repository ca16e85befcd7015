// Frames and lines: pen widths, the light and dark sides, and the double pen.
#include "controls/DrawingEffects.h"
#include "tests/controls/EffectsTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace effectstest;

namespace {

// Light and dark are distinct colours, so each drawn pixel shows up as its own letter, 'L' or 'D',
// in the pictures below.
constexpr ColorRef kLight = MakeColorRef(255, 0, 0);
constexpr ColorRef kDark = MakeColorRef(0, 0, 255);
// The key 0x00FFFFFF is also the colour Frame and Line fill the canvas with, so untouched pixels
// read as '.'.
const std::map<ColorRef, char> kLetters = {{0x00FFFFFF, '.'}, {kLight, 'L'}, {kDark, 'D'}};

// Paints one frame, light colour for the top and left, dark for the right and bottom, on a blank
// canvas and returns the canvas one string per row.
std::vector<std::string> Frame(QSize canvas, QRect frame, int penType, int penWidth)
{
    QImage image = Canvas(canvas.width(), canvas.height(), 0x00FFFFFF);
    {
        // The inner braces end the painter before Picture reads the image, so all painting is
        // finished by then.
        QPainter painter(&image);
        // For a QRect built from two points, right() and bottom() are the inclusive far corner, so
        // the frame spans both given points.
        CPPDrawManager().PaintFrameLines(painter, frame.left(), frame.top(), frame.right(), frame.bottom(), kLight,
                                         kDark, penType, penWidth);
    }
    return Picture(image, kLetters);
}

// Like Frame, but draws a single line in the dark colour only.
std::vector<std::string> Line(QSize canvas, QPoint from, QPoint to, int penType, int penWidth)
{
    QImage image = Canvas(canvas.width(), canvas.height(), 0x00FFFFFF);
    {
        QPainter painter(&image);
        CPPDrawManager().PaintLine(painter, from.x(), from.y(), to.x(), to.y(), kDark, penType, penWidth);
    }
    return Picture(image, kLetters);
}

// What a 5 x 4 canvas reads as when nothing is painted.
const std::vector<std::string> kBlank5x4 = {".....", ".....", ".....", "....."};

// Where the sides meet, the left column takes the bottom-left corner (2,5) as light and the right
// column takes the top-right corner (9,2) as dark.
TEST(PaintFrameLines, WidthOneLightsTopAndLeftDarkensRightAndBottom)
{
    const std::vector<std::string> expected = {
        "..........", "..........", "..LLLLLLLD", "..L......D", "..L......D", "..LDDDDDDD", "..........",
    };
    EXPECT_EQ(Frame({10, 7}, QRect(QPoint(2, 2), QPoint(9, 5)), kPenSolid, 1), expected);
}

// The top and left edges start at the corner (2,2), but the right and bottom edges end one pixel
// short of (9,7): columns 7–8 and rows 5–6.
TEST(PaintFrameLines, WidthTwoIsInsetByHalfThePen)
{
    const std::vector<std::string> expected = {
        "...........", "...........", "..LLLLLDD..", "..LLLLLDD..",
        "..LL...DD..", "..LDDDDDD..", "..LDDDDDD..", "...........",
    };
    EXPECT_EQ(Frame({11, 8}, QRect(QPoint(2, 2), QPoint(9, 7)), kPenSolid, 2), expected);
}

// The inner frame has corners (5,5) and (10,8), which is 2 × pen width = 4 pixels in from each
// side. It keeps the same inset rule, so its right edge is columns 8–9 and its bottom edge rows
// 6–7.
TEST(PaintFrameLines, DoublePenDrawsASecondFrameTwiceThePenWidthInside)
{
    const std::vector<std::string> expected = {
        "................", ".LLLLLLLLLLLDD..", ".LLLLLLLLLLLDD..", ".LL.........DD..", ".LL.........DD..",
        ".LL..LLLDD..DD..", ".LL..LDDDD..DD..", ".LL..LDDDD..DD..", ".LL.........DD..", ".LL.........DD..",
        ".LDDDDDDDDDDDD..", ".LDDDDDDDDDDDD..", "................", "................",
    };
    EXPECT_EQ(Frame({16, 14}, QRect(QPoint(1, 1), QPoint(14, 12)), kPenDouble, 2), expected);
}

// A width of zero or below paints nothing, for both the solid and the double pen.
TEST(PaintFrameLines, NothingWithoutAPositiveWidth)
{
    EXPECT_EQ(Frame({5, 4}, QRect(QPoint(0, 0), QPoint(4, 3)), kPenSolid, 0), kBlank5x4);
    EXPECT_EQ(Frame({5, 4}, QRect(QPoint(0, 0), QPoint(4, 3)), kPenDouble, -2), kBlank5x4);
}

// name becomes the test-name suffix; expected also fixes the canvas size.
struct LineCase
{
    const char* name;
    QPoint from;
    QPoint to;
    int penType;
    int penWidth;
    std::vector<std::string> expected;
};

class Lines : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(Lines, Pixels)
{
    const LineCase& c = GetParam();
    // The canvas is as wide as the first expected row and as tall as the row count, so every case
    // needs at least one row, all of equal length.
    const QSize size(static_cast<int>(c.expected.front().size()), static_cast<int>(c.expected.size()));
    EXPECT_EQ(Line(size, c.from, c.to, c.penType, c.penWidth), c.expected);
}

// From the cases: the end point is left out, whichever way the line runs ((4,1) to (1,1) fills x
// 2–4). Width 2 covers the row above and the column left of the line. The double pen adds a second
// line two pen widths below a horizontal line, to the right of a vertical one, and +2,+2 off a
// slanted one. The dotted pen is 3 on, 3 off.
INSTANTIATE_TEST_SUITE_P(
    WidthsAndTypes, Lines,
    ::testing::Values(
        LineCase{"width0", {1, 1}, {4, 1}, kPenSolid, 0, {".....", ".....", ".....", "....."}},
        LineCase{"width1_end_left_out", {1, 1}, {4, 1}, kPenSolid, 1, {".....", ".DDD.", ".....", "....."}},
        LineCase{"width1_backwards", {4, 1}, {1, 1}, kPenSolid, 1, {".....", "..DDD", ".....", "....."}},
        LineCase{"width2", {1, 2}, {4, 2}, kPenSolid, 2, {".....", "DDDD.", "DDDD.", "....."}},
        LineCase{
            "double_horizontal_below", {1, 1}, {4, 1}, kPenDouble, 1, {".....", ".DDD.", ".....", ".DDD.", "....."}},
        LineCase{"double_width2",
                 {1, 1},
                 {3, 1},
                 kPenDouble,
                 2,
                 {"DDD..", "DDD..", ".....", ".....", "DDD..", "DDD..", "....."}},
        LineCase{"double_vertical_right", {1, 0}, {1, 3}, kPenDouble, 1, {".D.D.", ".D.D.", ".D.D.", "....."}},
        LineCase{"double_slanted_both_ways",
                 {0, 3},
                 {3, 0},
                 kPenDouble,
                 1,
                 {"......", "..D...", ".D....", "D...D.", "...D..", "..D..."}},
        LineCase{"dotted", {0, 0}, {14, 0}, kPenDotted, 1, {"DDD...DDD...DD."}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(PaintLine, DashedAndDashDotPatterns)
{
    // The line ends at x 48, one past the 48-pixel canvas; because the end point is left out,
    // every column 0–47 is painted.
    const auto row = [](int type) { return Line({48, 1}, {0, 0}, {48, 0}, type, 1).front(); };
    EXPECT_EQ(row(kPenDashed), std::string(18, 'D') + std::string(6, '.') + std::string(18, 'D') + std::string(6, '.'));
    // The dash-dot period is 24 pixels: 9 on, 6 off, 3 on, 6 off.
    EXPECT_EQ(row(kPenDashDot), std::string(9, 'D') + "......DDD......" + std::string(9, 'D') + "......DDD......");
    EXPECT_EQ(row(kPenDashDotDot).substr(0, 24), std::string(9, 'D') + "...DDD...DDD...");
    EXPECT_EQ(row(kPenSolid), std::string(48, 'D'));
    // An unknown pen type, here 99, draws as solid.
    EXPECT_EQ(row(99), std::string(48, 'D'));
}

} // namespace
