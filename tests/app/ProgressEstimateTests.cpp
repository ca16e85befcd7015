// The estimating progress bar: no text before progress, the estimate from the
// first visible progress, and white text over the filled bar.
#include "app/CEstProgressCtrl.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// Fixture with a clock the test controls and a four-step range, so each step is exactly 25% and
// every estimate is a fixed time.
struct Estimate : ::testing::Test
{
    CEstProgressCtrl bar;
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0));
    void SetUp() override
    {
        // The C locale pins the percent and time formats that the expected strings spell out.
        QLocale::setDefault(QLocale::c());
        // The bar reads `now` through this lambda, so moving `now` forward is how the tests let
        // time pass.
        bar.SetClock([this] { return now; });
        bar.resize(300, 13);
        bar.setRange(0, 4);
    }
};

TEST_F(Estimate, HalfWayAfterThirtySecondsEndsAtOneMinute)
{
    bar.setValue(0);
    bar.UpdateEstimate();
    // At position 0 nothing has been done yet, so there is no estimate and the caption stays
    // empty.
    EXPECT_EQ(bar.text(), QString());
    bar.setValue(1);
    bar.UpdateEstimate(); // first visible progress at 10:00:00
    EXPECT_EQ(bar.text(), "25.00% complete. Estimated completion: 10:00:00");
    now = now.addSecs(30);
    bar.setValue(2);
    bar.UpdateEstimate();
    // The estimate is the start plus elapsed time divided by fraction done: 10:00:00 + 30 s / 0.5
    // = 10:01:00.
    EXPECT_EQ(bar.text(), "50.00% complete. Estimated completion: 10:01:00");
    now = now.addSecs(30);
    bar.setValue(4);
    bar.UpdateEstimate();
    // At 60 s elapsed and fraction 1.0, the estimate is again 10:01:00.
    EXPECT_EQ(bar.text(), "100.00% complete. Estimated completion: 10:01:00");
}

TEST_F(Estimate, RestartForgetsTheStartTime)
{
    bar.setValue(1);
    bar.UpdateEstimate();
    now = now.addSecs(600);
    bar.RestartEstimate();
    EXPECT_EQ(bar.text(), QString());
    bar.setValue(2);
    bar.UpdateEstimate();
    // Restart makes 10:10:00 the new start, so with no time elapsed the estimate is that moment.
    EXPECT_EQ(bar.text(), "50.00% complete. Estimated completion: 10:10:00");
    // A lower bound other than 0 still counts position / upper bound.
    bar.setRange(2, 8);
    bar.setValue(4);
    bar.UpdateEstimate();
    // With (4 − 2) / (8 − 2) the fraction would be one third, so this checks 4 / 8 instead.
    EXPECT_DOUBLE_EQ(bar.FractionDone(), 0.5);
}

// The whole bar filled in the given highlight, as painted.
QImage FullBarShot(CEstProgressCtrl& bar, const QColor& highlight)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, highlight);
    // The bar's fill takes its colour from the application palette's highlight.
    QApplication::setPalette(palette);
    bar.RestartEstimate();
    bar.setRange(0, 1);
    bar.setValue(1);
    bar.resize(400, 20);
    return bar.grab().toImage();
}

// White where it stands out on the fill (4.5:1); #0078d7 gives white only 4.49:1.
TEST_F(Estimate, TextReadsWhiteOverTheFilledBar)
{
    for (const QColor highlight : {QColor(0, 100, 190), QColor(200, 30, 60)}) {
        const QImage shot = FullBarShot(bar, highlight);
        int white = 0, bar_ = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                white += c == QColor(Qt::white);
                bar_ += c == highlight;
            }
        EXPECT_GT(white, 50) << highlight.name().toStdString();
        EXPECT_GT(bar_, 400 * 20 / 2) << highlight.name().toStdString();
        // Every pixel must be exactly fill or white, so borders, gradients and blended text edges
        // all fail.
        EXPECT_EQ(white + bar_, 400 * 20) << "only bar and white text";
    }
}

TEST_F(Estimate, TextTurnsBlackWhereWhiteWouldNotStandOut)
{
    for (const QColor highlight : {QColor(0, 120, 215), QColor(255, 231, 162)}) {
        const QImage shot = FullBarShot(bar, highlight);
        int black = 0, other = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                black += c == QColor(Qt::black);
                // Anything neither black nor fill counts as a fault, including white text.
                other += c != QColor(Qt::black) && c != highlight;
            }
        EXPECT_GT(black, 50) << highlight.name().toStdString();
        EXPECT_EQ(other, 0) << highlight.name().toStdString();
    }
}

} // namespace
