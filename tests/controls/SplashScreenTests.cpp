// The splash window: its shape from the key colour, its place, and that it goes
// away by itself when its timer fires, with and without fades.
#include "controls/CSplashScreenEx.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Pixels of this colour are left out of the window's shape.
const QRgb K = qRgb(255, 0, 255); // key
const QRgb P = qRgb(10, 60, 120); // picture

// Builds an RGB32 picture from rows of colours. The first row sets the width, so rows must not be
// empty and every row must be at least as long as the first.
QImage Picture(const std::vector<std::vector<QRgb>>& rows)
{
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rows[y][x]);
    return image;
}

// A picture given as rows of colours, plus the one-pixel-high rectangles its shape must consist
// of.
struct RegionCase
{
    const char* name;
    std::vector<std::vector<QRgb>> rows;
    std::vector<QRect> runs;
};

// KeyColourRegion must give, row by row, one rectangle per run of pixels that are not the key
// colour. The cases are no key, a split row, a run in the last column only, key at both ends, and
// all key.
TEST(SplashRegion, RunsOfNonKeyPixelsRowByRow)
{
    const RegionCase cases[] = {
        {"no key pixel gives the whole rectangle", {{P, P, P}, {P, P, P}}, {QRect(0, 0, 3, 2)}},
        {"a key pixel splits its row",
         {{P, P, K, P}, {P, P, P, P}},
         {QRect(0, 0, 2, 1), QRect(3, 0, 1, 1), QRect(0, 1, 4, 1)}},
        {"a lone pixel in the last column is kept", {{K, K, K, P}, {K, K, K, K}}, {QRect(3, 0, 1, 1)}},
        {"key pixels at both ends", {{K, P, P, K}}, {QRect(1, 0, 2, 1)}},
        {"all key gives nothing", {{K, K}, {K, K}}, {}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion region = CSplashScreenEx::KeyColourRegion(Picture(c.rows), QColor(K));
        QRegion expected;
        for (const QRect& r : c.runs)
            expected += r;
        // The symmetric difference is empty exactly when both regions cover the same pixels,
        // however QRegion splits them into rectangles.
        EXPECT_TRUE((region ^ expected).isEmpty()) << "the shape is the union of the runs";
        // Pixel by pixel: in the shape exactly where the picture is not the key colour.
        for (int y = 0; y < int(c.rows.size()); ++y)
            for (int x = 0; x < int(c.rows[y].size()); ++x)
                EXPECT_EQ(region.contains(QPoint(x, y)), c.rows[y][x] != K) << x << "," << y;
    }
}

// A timer the test fires by hand.
class ManualTimer : public ISplashTimer
{
public:
    // Records the interval and callback instead of running a clock, so the test decides when the
    // splash's time is up.
    void Start(int ms, std::function<void()> fire) override
    {
        m_ms = ms;
        m_fire = std::move(fire);
        ++m_starts;
    }
    void Stop() override { ++m_stops; }
    // Runs the callback saved by the last Start; before any Start the std::function is empty and
    // calling it throws std::bad_function_call.
    void Fire() { m_fire(); }
    // m_ms stays -1 until Start runs. The counters let a test see how often the splash started or
    // stopped its timer.
    int m_ms = -1, m_starts = 0, m_stops = 0;
    std::function<void()> m_fire;
};

// deleteLater only posts a DeferredDelete event. Dispatching those events here lets a QPointer
// show whether the splash has deleted itself.
void ProcessDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// With the default picture, the window is 460 x 260, centred on the primary screen, and shaped to
// cut away its corner while keeping the centre. It also stays on top and never takes focus.
TEST(SplashScreen, PictureSizeCentredAndShaped)
{
    auto* splash = new CSplashScreenEx(nullptr);
    ASSERT_TRUE(splash->SetBitmap());
    EXPECT_EQ(splash->size(), QSize(460, 260));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->pos(),
              QPoint(screen.left() + (screen.width() - 460) / 2, screen.top() + (screen.height() - 260) / 2));
    const QRegion mask = splash->mask();
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_TRUE(QRect(0, 0, 460, 260).contains(mask.boundingRect()));
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the shape's corner is cut away";
    EXPECT_TRUE(mask.contains(QPoint(230, 150)));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(splash->focusPolicy(), Qt::NoFocus);
    // Show is never called here, so nothing else would delete the splash.
    delete splash;
}

TEST(SplashScreen, GoesAwayWhenItsTimerFiresWithoutFades)
{
    auto* splash = new CSplashScreenEx(nullptr);
    auto timer = std::make_unique<ManualTimer>();
    ManualTimer* clock = timer.get();
    // The splash takes ownership of the timer; clock stays valid only while the splash lives.
    splash->SetTimer(std::move(timer));
    splash->SetAnimate(false);
    splash->SetBitmap();
    // The QPointer turns null once the splash is destroyed, which is how the test sees
    // self-deletion.
    QPointer<CSplashScreenEx> alive(splash);
    QSignalSpy hidden(splash, &CSplashScreenEx::Hidden);

    splash->Show();
    // With no time passed to the constructor, Show starts the timer for 2000 ms.
    EXPECT_EQ(clock->m_ms, 2000);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->windowOpacity(), 1.0);
    ProcessDeferredDeletes();
    ASSERT_TRUE(alive) << "nothing removes the splash before its time";

    // Without fades, firing hides the window and emits Hidden once. The object itself goes away
    // only after deferred deletes are processed.
    clock->Fire();
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(splash->isVisible());
    ProcessDeferredDeletes();
    EXPECT_TRUE(alive.isNull()) << "the splash deletes itself";
}

// With fades, Show starts below half opacity and reaches full opacity after kFadeInMs. Firing then
// starts a fade-out, and the window is deleted once it ends.
TEST(SplashScreen, FadesInAndOutWhereWindowsBlend)
{
    auto* splash = new CSplashScreenEx(nullptr, 2000);
    auto timer = std::make_unique<ManualTimer>();
    ManualTimer* clock = timer.get();
    splash->SetTimer(std::move(timer));
    splash->SetAnimate(true);
    splash->SetBitmap();
    QPointer<CSplashScreenEx> alive(splash);

    splash->Show();
    EXPECT_LT(splash->windowOpacity(), 0.5) << "starts transparent";
    // The extra 150 ms leaves room for the animation's last step arriving late.
    QTest::qWait(CSplashScreenEx::kFadeInMs + 150);
    EXPECT_EQ(splash->windowOpacity(), 1.0);

    clock->Fire();
    EXPECT_TRUE(splash->isVisible()) << "fading out, not yet hidden";
    QTest::qWait(CSplashScreenEx::kFadeOutMs + 200);
    ProcessDeferredDeletes();
    EXPECT_TRUE(alive.isNull());
}

// Without a ManualTimer the splash uses a real 80 ms timer. The loop waits at most about a second,
// in 10 ms steps, for it to remove itself.
TEST(SplashScreen, RealTimerRemovesItAndStartUpDoesNotWait)
{
    auto* splash = new CSplashScreenEx(nullptr, 80);
    splash->SetAnimate(false);
    splash->SetBitmap();
    QPointer<CSplashScreenEx> alive(splash);
    QElapsedTimer elapsed;
    elapsed.start();
    splash->Show();
    // Show must not block for the display time; 50 ms is well under the 80 ms timer.
    EXPECT_LT(elapsed.elapsed(), 50) << "Show returns at once";
    EXPECT_TRUE(alive);
    for (int i = 0; i < 100 && alive; ++i) {
        QTest::qWait(10);
        ProcessDeferredDeletes();
    }
    EXPECT_TRUE(alive.isNull());
    EXPECT_GE(elapsed.elapsed(), 80);
}

// SetBitmap(9999) finds no picture and leaves the window 0 x 0, yet the timer still removes the
// splash.
TEST(SplashScreen, MissingPictureStillGoesAwayOnTime)
{
    auto* splash = new CSplashScreenEx(nullptr);
    auto timer = std::make_unique<ManualTimer>();
    ManualTimer* clock = timer.get();
    splash->SetTimer(std::move(timer));
    splash->SetAnimate(false);
    EXPECT_FALSE(splash->SetBitmap(9999));
    QPointer<CSplashScreenEx> alive(splash);
    splash->Show();
    EXPECT_EQ(splash->size(), QSize(0, 0));
    clock->Fire();
    ProcessDeferredDeletes();
    EXPECT_TRUE(alive.isNull());
}

} // namespace
