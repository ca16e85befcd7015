// Drawing at sizes and positions far beyond the target, as markup values that
// saturate at INT_MAX ask for. The signed overflows these once hit are undefined
// behaviour that only UndefinedBehaviorSanitizer turns into a failure, so these
// tests bite in the sanitizer build; everywhere they check what reaches the target.
#include "controls/DrawingEffects.h"
#include "tests/controls/EffectsTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ostream>

using namespace effectstest;

namespace {

constexpr ColorRef kUntouched = MakeColorRef(255, 0, 255);
constexpr ColorRef kBegin = MakeColorRef(40, 40, 40);
constexpr ColorRef kMiddle = MakeColorRef(120, 120, 120);
constexpr ColorRef kEnd = MakeColorRef(220, 220, 220);

bool IsGrey(ColorRef c)
{
    return RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c);
}

struct HugeBackground
{
    int effect;
    QRect rect;
};

void PrintTo(const HugeBackground& c, std::ostream* out)
{
    *out << "effect " << c.effect << " at " << c.rect.left() << "," << c.rect.top() << " to " << c.rect.right() << ","
         << c.rect.bottom();
}

class HugeBackgrounds : public ::testing::TestWithParam<HugeBackground>
{
};

// Gradient bands, shade terms and bump profiles overflowed signed ints on huge
// extents. The part of the rectangle on the canvas is painted from the grey
// palette, the rest of the canvas is left alone.
TEST_P(HugeBackgrounds, PaintWithoutSignedOverflow)
{
    const HugeBackground c = GetParam();
    QImage canvas = Canvas(8, 6, kUntouched);
    {
        QPainter painter(&canvas);
        CPPDrawManager().PaintBackgroundEffect(painter, c.rect, c.effect, kBegin, kMiddle, kEnd, 5);
    }
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const ColorRef colour = ColourAt(canvas, x, y);
            if (c.rect.contains(x, y))
                ASSERT_TRUE(colour != kUntouched && IsGrey(colour)) << x << "," << y << " " << std::hex << colour;
            else
                ASSERT_EQ(colour, kUntouched) << x << "," << y;
        }
}

std::vector<HugeBackground> HugeBackgroundCases()
{
    std::vector<HugeBackground> cases;
    for (int effect = kEffectSolid; effect <= kEffectMetal; ++effect) {
        cases.push_back({effect, QRect(0, 0, 100'000'000, 3)});
        cases.push_back({effect, QRect(1, 1, 4, 100'000'000)});
        // Its width and height themselves overflow an int.
        cases.push_back({effect, QRect(QPoint(-INT_MAX, -INT_MAX), QPoint(INT_MAX, INT_MAX))});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Effects, HugeBackgrounds, ::testing::ValuesIn(HugeBackgroundCases()));

// A cell stretched to the saturated width ends past INT_MAX. Cut to the part on
// the canvas, the cell is stretched over that part.
TEST(HugeImages, ImageCellStretchedToASaturatedWidth)
{
    QImage strip(4, 1, QImage::Format_RGB32);
    strip.setPixel(0, 0, qRgb(10, 10, 10));
    strip.setPixel(1, 0, qRgb(20, 20, 20));
    strip.setPixel(2, 0, qRgb(30, 30, 30));
    strip.setPixel(3, 0, qRgb(40, 40, 40));
    QImage canvas = Canvas(6, 2, kUntouched);
    {
        QPainter painter(&canvas);
        CPPDrawManager().PaintImageCell(painter, 2, 0, INT_MAX, 1, strip, 1, 2, 1, false, 0, 0, false, 0, 0, 0, 0, 0);
    }
    const std::vector<std::string> expected = {"..3344", "......"};
    EXPECT_EQ(Picture(canvas, {{kUntouched, '.'}, {MakeColorRef(30, 30, 30), '3'}, {MakeColorRef(40, 40, 40), '4'}}),
              expected);
}

// A box ending past INT_MAX, a shadow offset of INT_MAX and a blur of INT_MAX: the
// image is drawn, the shadow lands off the canvas.
TEST(HugeImages, SaturatedPositionOffsetAndBlur)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(200, 0, 0));
    QImage canvas = Canvas(4, 4, 0x00FFFFFF);
    CPPDrawManager manager;
    {
        QPainter painter(&canvas);
        manager.PaintImage(painter, 1, 1, 2, 2, picture, false, 0, kImageEffectSoftShadow, true, INT_MAX, INT_MAX,
                           INT_MAX, INT_MAX, 0);
        manager.PaintImage(painter, INT_MAX - 1, 0, 4, 4, picture, false, 0, kImageEffectShadow, true, 1, 1, 0, 0, 0);
        manager.PaintShadow(painter, 0, 0, 4, 4, picture, true, INT_MAX, INT_MAX);
        manager.TileImage(painter, INT_MAX - 1, 0, INT_MAX, 4, picture, 2, 2);
        manager.BlendByAlpha(picture, painter, INT_MAX - 1, INT_MAX - 1, 4, 4);
    }
    // A blur wider than the area leaves no mask to darken with.
    const std::vector<std::string> expected = {"....", ".RR.", ".RR.", "...."};
    EXPECT_EQ(Picture(canvas, {{0x00FFFFFF, '.'}, {MakeColorRef(200, 0, 0), 'R'}}), expected);
}

constexpr ColorRef kInk = MakeColorRef(0, 0, 255);

std::vector<std::string> DrawLine(QSize size, QPoint from, QPoint to, int penType, int penWidth)
{
    QImage canvas = Canvas(size.width(), size.height(), 0x00FFFFFF);
    {
        QPainter painter(&canvas);
        CPPDrawManager().PaintLine(painter, from.x(), from.y(), to.x(), to.y(), kInk, penType, penWidth);
    }
    return Picture(canvas, {{0x00FFFFFF, '.'}, {kInk, 'D'}});
}

// Lines of a thousand million pixels were walked step by step off the target: the
// slanted dashed one filled pen squares for minutes, and lines between the ends of
// the int range overflowed their step counts.
TEST(HugeLines, AreWalkedOnlyWhereTheyReachTheTarget)
{
    const auto started = std::chrono::steady_clock::now();
    // 240 million steps before the canvas, a whole number of dash periods (24), so
    // the canvas sees the pattern from its start: 18 on, 6 off.
    EXPECT_EQ(DrawLine({26, 1}, {-240'000'000, 0}, {1'000'000'000, 0}, kPenDashed, 1),
              std::vector<std::string>{"DDDDDDDDDDDDDDDDDD......DD"});
    EXPECT_EQ(DrawLine({4, 4}, {0, 0}, {1'000'000'000, 1'000'000'000}, kPenDotted, 1),
              (std::vector<std::string>{"D...", ".D..", "..D.", "...."}));
    EXPECT_EQ(DrawLine({3, 3}, {INT_MIN, 1}, {INT_MAX, 1}, kPenSolid, 1),
              (std::vector<std::string>{"...", "DDD", "..."}));
    EXPECT_EQ(DrawLine({3, 3}, {1, INT_MAX}, {1, INT_MIN}, kPenDouble, INT_MAX),
              (std::vector<std::string>{"DDD", "DDD", "DDD"}));
    const auto frame = [](int left, int top, int penType, int penWidth) {
        QImage canvas = Canvas(3, 3, 0x00FFFFFF);
        {
            QPainter painter(&canvas);
            CPPDrawManager().PaintFrameLines(painter, left, top, INT_MAX, INT_MAX, kInk, kInk, penType, penWidth);
        }
        return Picture(canvas, {{0x00FFFFFF, '.'}, {kInk, 'D'}});
    };
    // Every side off the canvas; then a pen so wide its left and top sides cover it.
    EXPECT_EQ(frame(INT_MIN, INT_MIN, kPenDashDot, 1), (std::vector<std::string>{"...", "...", "..."}));
    EXPECT_EQ(frame(-1, -1, kPenSolid, INT_MAX), (std::vector<std::string>{"DDD", "DDD", "DDD"}));
    // Walked pixel by pixel these take minutes; clipped, well under a second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

} // namespace
