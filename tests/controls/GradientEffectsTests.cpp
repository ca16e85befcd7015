// Solid fills and the 64-band gradients.
#include "controls/DrawingEffects.h"
#include "tests/controls/EffectsTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace effectstest;

namespace {

constexpr ColorRef kCanvas = MakeColorRef(1, 2, 3);
constexpr ColorRef kRed = MakeColorRef(255, 0, 0);
constexpr ColorRef kBlue = MakeColorRef(0, 0, 255);
constexpr ColorRef kGreenish = MakeColorRef(40, 200, 90);

// Channel mix of band i: floor((A * (64 - i) + B * i) / 64).
ColorRef BandColour(ColorRef a, ColorRef b, int i)
{
    const auto mix = [i](int ca, int cb) { return (ca * (64 - i) + cb * i) / 64; };
    return MakeColorRef(mix(RedOf(a), RedOf(b)), mix(GreenOf(a), GreenOf(b)), mix(BlueOf(a), BlueOf(b)));
}

// The band covering offset k of an extent: the i with floor(i E / 64) <= k < floor((i + 1) E / 64).
int BandAt(int k, int extent)
{
    // The ranges [floor(i E / 64), floor((i + 1) E / 64)) split 0..E-1 with no gaps, so exactly
    // one band matches. When E < 64, many ranges are empty and k lands in the last band starting
    // at or before it: E = 10, k = 0 gives band 6. The result is -1 only for k outside 0..E-1.
    for (int i = 0; i < 64; ++i)
        if (i * extent / 64 <= k && k < (i + 1) * extent / 64)
            return i;
    return -1;
}

// The canvas is filled with kCanvas first, so any pixel the effect leaves alone still reads
// kCanvas afterwards.
QImage Paint(int effect, const QRect& rect, QSize canvas, ColorRef begin, ColorRef middle, ColorRef end)
{
    QImage image = Canvas(canvas.width(), canvas.height(), kCanvas);
    QPainter painter(&image);
    CPPDrawManager manager;
    manager.PaintBackgroundEffect(painter, rect, effect, begin, middle, end, 0);
    return image;
}

TEST(GradientEffects, NarrowRectangleGetsTheLaterBandOfEachPixel)
{
    // Ten pixels for 64 bands: most bands are empty; the painted ones were worked
    // out by hand from floor(i * 10 / 64).
    const std::vector<std::pair<int, int>> pixelBand = {{0, 6},  {1, 12}, {2, 19}, {3, 25}, {4, 31},
                                                        {5, 38}, {6, 44}, {7, 51}, {8, 57}, {9, 63}};
    // The middle colour is 0 here, and every expectation is built only from the begin and end
    // colours.
    const QImage image = Paint(kEffectHGradient, QRect(0, 0, 10, 2), {10, 2}, kRed, 0, kBlue);
    for (const auto& [x, band] : pixelBand) {
        EXPECT_EQ(ColourAt(image, x, 0), BandColour(kRed, kBlue, band)) << "x " << x;
        EXPECT_EQ(ColourAt(image, x, 1), BandColour(kRed, kBlue, band)) << "x " << x;
    }
    EXPECT_EQ(ColourAt(image, 9, 0), MakeColorRef(3, 0, 251)) << "the last band stops 1/64 short of the end colour";
}

// Band 31 starts at floor(31 * 130 / 64) = 62 and band 32 at floor(32 * 130 / 64) = 65, so x 64 is
// still band 31. Band 63 runs from 127 to 129.
TEST(GradientEffects, BandBoundariesOnWideRectangle)
{
    // 130 pixels: bands of 2 or 3 pixels (band 63 has three); boundaries at floor(i * 130 / 64).
    const QImage image = Paint(kEffectHGradient, QRect(0, 0, 130, 1), {130, 1}, kRed, 0, kBlue);
    const std::vector<std::pair<int, int>> pixelBand = {{0, 0}, {1, 0},   {2, 1},   {3, 1},    {4, 2},
                                                        {5, 2}, {64, 31}, {65, 32}, {127, 63}, {129, 63}};
    for (const auto& [x, band] : pixelBand)
        EXPECT_EQ(ColourAt(image, x, 0), BandColour(kRed, kBlue, band)) << "x " << x;
}

TEST(GradientEffects, VerticalGradientRunsTopToBottomInsideTheRectangleOnly)
{
    const QRect rect(3, 2, 5, 20);
    // The rectangle spans x 3..7 and y 2..21 on a 12 x 25 canvas. Bands are counted from the
    // rectangle's top, not the canvas's.
    const QImage image = Paint(kEffectVGradient, rect, {12, 25}, kGreenish, 0, kRed);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 12; ++x) {
            const ColorRef expected =
                rect.contains(x, y) ? BandColour(kGreenish, kRed, BandAt(y - rect.top(), 20)) : kCanvas;
            ASSERT_EQ(ColourAt(image, x, y), expected) << x << "," << y;
        }
    }
}

// Each half is expected to be a full gradient from its From colour to its To colour.
struct SplitCase
{
    int effect;
    bool horizontal;
    ColorRef firstFrom, firstTo, secondFrom, secondTo;
};

class SplitGradients : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitGradients, HalvesAreCompleteGradientsSplitAtHalfTheExtent)
{
    const SplitCase c = GetParam();
    // An odd extent: the first half gets trunc(129 / 2) = 64 pixels, the second 65.
    const int extent = 129;
    const QRect rect = c.horizontal ? QRect(2, 1, extent, 3) : QRect(1, 2, 3, extent);
    // The canvas is four pixels larger than the extent, so the rectangle, offset by 1 or 2, fits
    // wholly inside it.
    const QImage image = Paint(c.effect, rect, {extent + 4, extent + 4}, kRed, kGreenish, kBlue);
    for (int k = 0; k < extent; ++k) {
        // With extent 129, offsets 0..63 fall in the first half over an extent of 64, and offsets
        // 64..128 are re-based to 0..64 over an extent of 65.
        const ColorRef expected = k < 64 ? BandColour(c.firstFrom, c.firstTo, BandAt(k, 64))
                                         : BandColour(c.secondFrom, c.secondTo, BandAt(k - 64, 65));
        const QPoint p =
            c.horizontal ? QPoint(rect.left() + k, rect.top() + 1) : QPoint(rect.left() + 1, rect.top() + k);
        ASSERT_EQ(ColourAt(image, p.x(), p.y()), expected) << "offset " << k;
    }
}

// The centre-split effects mirror begin to end and back, so middle is not expected to show. The
// three-colour effects run begin to middle, then middle to end.
INSTANTIATE_TEST_SUITE_P(Effects3To6, SplitGradients,
                         ::testing::Values(SplitCase{kEffectHCGradient, true, kRed, kBlue, kBlue, kRed},
                                           SplitCase{kEffectVCGradient, false, kRed, kBlue, kBlue, kRed},
                                           SplitCase{kEffect3HGradient, true, kRed, kGreenish, kGreenish, kBlue},
                                           SplitCase{kEffect3VGradient, false, kRed, kGreenish, kGreenish, kBlue}));

TEST(GradientEffects, SolidForZeroAndEveryUnknownNumber)
{
    for (const int effect : {0, 16, 100, -2, -1000}) {
        // The rectangle covers x 1..3 and y 1..2, so (3, 2) is its last pixel and (4, 3) is the
        // first one outside.
        const QImage image = Paint(effect, QRect(1, 1, 3, 2), {5, 4}, kGreenish, kRed, kBlue);
        EXPECT_EQ(ColourAt(image, 1, 1), kGreenish) << effect;
        EXPECT_EQ(ColourAt(image, 3, 2), kGreenish) << effect;
        EXPECT_EQ(ColourAt(image, 4, 3), kCanvas) << effect;
        EXPECT_EQ(ColourAt(image, 0, 0), kCanvas) << effect;
    }
}

TEST(GradientEffects, TransparentAndEmptyRectanglesPaintNothing)
{
    const QImage untouched = Canvas(6, 6, kCanvas);
    // Whole images are compared, so a single changed pixel fails the test.
    EXPECT_EQ(Paint(kEffectTransparent, QRect(0, 0, 6, 6), {6, 6}, kRed, kRed, kRed), untouched);
    for (const int effect : {kEffectSolid, kEffectHGradient, kEffectNoise, kEffectMetal}) {
        // A zero width and a negative height both count as empty for every effect checked,
        // including noise and metal.
        EXPECT_EQ(Paint(effect, QRect(1, 1, 0, 4), {6, 6}, kRed, kRed, kRed), untouched) << effect;
        EXPECT_EQ(Paint(effect, QRect(1, 1, 4, -2), {6, 6}, kRed, kRed, kRed), untouched) << effect;
    }
}

} // namespace
