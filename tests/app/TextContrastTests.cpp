// The contrast of the window's texts in every look, measured over rendered
// pixels: the progress bars' caption on both parts of the bar, the captions of
// disabled buttons and the logo's lettering against what is behind them.
#include "FrameFixture.h"

#include "app/CEstProgressCtrl.h"
#include "app/TextContrast.h"
#include "app/ViewIds.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

// The colour seen most often in a row of the image: the background behind its text.
QColor CommonColourOfRow(const QImage& image, int y, int left, int right)
{
    std::map<QRgb, int> counts;
    for (int x = left; x < right; ++x)
        ++counts[image.pixel(x, y)];
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// The highest contrast of any pixel against its row's background inside the
// margin: the core of the text's strokes against what is behind them.
double InkContrast(const QImage& image, int margin)
{
    double best = 1.0;
    for (int y = margin; y < image.height() - margin; ++y) {
        const QColor background = CommonColourOfRow(image, y, margin, image.width() - margin);
        for (int x = margin; x < image.width() - margin; ++x)
            best = std::max(best, ContrastRatio(QColor(image.pixel(x, y)), background));
    }
    return best;
}

TEST(TextContrast, RatiosAsTheGuidelinesDefineThem)
{
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor("#777777"), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor("#15428b"), QColor("#bfdbff")),
                ContrastRatio(QColor("#bfdbff"), QColor("#15428b")), 1e-12);
    EXPECT_EQ(ReadableTextOn(QColor("#ffe7a2")), QColor(Qt::black));
    EXPECT_EQ(ReadableTextOn(QColor("#0a246a")), QColor(Qt::white));
    // A faded caption keeps the contrast asked for and is fainter than the text.
    const QColor faded = FadedText(Qt::white, QColor("#4a4a4a"), 5.0);
    EXPECT_GE(ContrastRatio(faded, QColor("#4a4a4a")), 5.0);
    EXPECT_LT(ContrastRatio(faded, QColor("#4a4a4a")), ContrastRatio(Qt::white, QColor("#4a4a4a")));
}

// Half filled, so the caption lies over both the fill and the face; every pixel
// that is not its part's background belongs to the caption.
TEST_F(FrameFixture, ProgressCaptionReadsOnBothPartsInEveryLook)
{
    for (int id = 210; id <= 218; ++id) {
        SCOPED_TRACE(id);
        m_frame->ApplyLook(id);
        CEstProgressCtrl bar;
        QDateTime now(QDate(2026, 1, 5), QTime(10, 0, 0));
        bar.SetClock([&now] { return now; });
        bar.resize(420, 22);
        bar.setRange(0, 100);
        bar.setValue(10);
        bar.UpdateEstimate();
        now = now.addSecs(40);
        bar.setValue(50);
        const QImage image = bar.grab().toImage();
        ASSERT_FALSE(bar.text().isEmpty());
        const QColor fill = QApplication::palette().color(QPalette::Highlight);
        const QColor face = QApplication::palette().color(QPalette::Button);
        const int filled = image.width() / 2;
        double least[2] = {100.0, 100.0};
        int textPixels[2] = {0, 0};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int part = x < filled ? 0 : 1;
                const QColor behind = part == 0 ? fill : face;
                const QColor pixel(image.pixel(x, y));
                if (pixel.rgb() == behind.rgb())
                    continue;
                ++textPixels[part];
                least[part] = std::min(least[part], ContrastRatio(pixel, behind));
            }
        EXPECT_GT(textPixels[0], 20);
        EXPECT_GT(textPixels[1], 20);
        EXPECT_GE(least[0], kMinimumTextContrast);
        EXPECT_GE(least[1], kMinimumTextContrast);
        std::cout << "look " << id << " progress caption: " << least[0] << ":1 on the fill, " << least[1]
                  << ":1 on the face\n";
    }
}

TEST_F(FrameFixture, DisabledCaptionsAndTheLogoReadInEveryLook)
{
    QPushButton* save = View().Button(ID_VESK_BTN_SAVE_FILES);
    ASSERT_FALSE(save->isEnabled());
    auto* logo = m_frame->findChild<QLabel*>(QStringLiteral("IDC_MAKER_LOGO"));
    ASSERT_NE(logo, nullptr);
    for (int id = 210; id <= 218; ++id) {
        SCOPED_TRACE(id);
        m_frame->ApplyLook(id);
        QApplication::processEvents();
        const double caption = InkContrast(save->grab().toImage(), 4);
        EXPECT_GE(caption, kMinimumTextContrast);
        // The logo's lettering against the colour seen most in each of its rows
        // (the bars are shaded from top to bottom).
        const QImage shown = m_frame->grab(logo->geometry()).toImage();
        const QColor ink(27, 65, 104);
        double lettering = 100.0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == ink.rgb()) {
                    lettering = std::min(lettering, ContrastRatio(ink, CommonColourOfRow(shown, y, 0, shown.width())));
                    break;
                }
        EXPECT_LT(lettering, 100.0); // the lettering was found
        EXPECT_GE(lettering, kMinimumTextContrast);
        // The small word under the name ("SOFTWARE", in the accent, 34 to 47
        // pixels down the picture and right of the tile): the core of its strokes.
        const QRect picture = QStyle::alignedRect(
            Qt::LeftToRight, Qt::AlignCenter, logo->pixmap().deviceIndependentSize().toSize(), logo->contentsRect());
        const double smallWord =
            InkContrast(shown.copy(picture.x() + 55, picture.y() + 32, picture.width() - 55, 17), 2);
        EXPECT_GE(smallWord, kMinimumTextContrast);
        std::cout << "look " << id << " disabled caption " << caption << ":1, logo lettering " << lettering
                  << ":1, small word " << smallWord << ":1\n";
    }
}

} // namespace
