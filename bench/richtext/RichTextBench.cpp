// deckmend-bench-richtext: prints the median time of measuring and drawing the save
// completion notice, and of the repaint that follows hovering its link, at device
// pixel ratios 1 and 2. Each should take well under a frame.
#include "richtext/HtmlDrawer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 201;

const QString kNotice = QStringLiteral("File(s) saving process has been completed.Saved file(s) location is:<br>"
                                       "<a href='/srv/talks/Presentations'>/srv/talks/Presentations</a>");

template <typename Work>
double MedianMilliseconds(Work work)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        work(); // warm the font cache and allocations
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* what, int scale, double ms)
{
    std::printf("%-34s scale %d  %8.3f ms\n", what, scale, ms);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The message box's text sits beside a 32 x 32 icon, in its one-row table.
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter(&icon).fillRect(4, 4, 24, 24, Qt::darkBlue);
    const QString boxText =
        QStringLiteral("<table cellpadding=5><tr><td width=32><icon handle=0x51></td><td>%1</td></tr></table>")
            .arg(kNotice);

    for (const auto& [name, text] : {std::pair{"notice", kNotice}, std::pair{"notice in the box's table", boxText}}) {
        for (const int scale : {1, 2}) {
            CPPHtmlDrawer drawer;
            drawer.SetImageHandle(0x51, icon);
            const QSize size = drawer.Measure(text);
            QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            auto draw = [&] {
                image.fill(Qt::white);
                QPainter painter(&image);
                drawer.Render(painter, QRect(QPoint(0, 0), size));
            };
            std::printf("%s: %d x %d\n", name, size.width(), size.height());
            Report("measure (new renderer)", scale, MedianMilliseconds([&] {
                       CPPHtmlDrawer fresh;
                       fresh.SetImageHandle(0x51, icon);
                       (void)fresh.Measure(text);
                   }));
            Report("measure again (markup read kept)", scale, MedianMilliseconds([&] { (void)drawer.Measure(text); }));
            Report("draw", scale, MedianMilliseconds(draw));
            draw();
            const QPoint onLink = drawer.LinkAreas().front().m_rect.center();
            const QPoint off(1, 1);
            bool over = false;
            // One hover change and the repaint it asks for (the markup is read again).
            Report("hover change + repaint", scale, MedianMilliseconds([&] {
                       over = !over;
                       (void)drawer.UpdateCursor(over ? onLink : off);
                       draw();
                   }));
        }
    }
    return 0;
}
