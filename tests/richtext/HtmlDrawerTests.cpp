// The renderer's text flow: sizes, lines, wrapping, alignment, justification, links
// and hovering, and drawing on scaled painters.
#include "DrawerTestSupport.h"

#include "richtext/HtmlLinks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Two empty inputs differ here. A null text measures (0, 0), while markup made only of tags
// measures (1, 1). That is the one extra pixel in each direction that each non-empty measure in
// these tests adds on top of its content.
TEST(HtmlDrawer, EmptyAndTagOnlyTextsMeasureAsNothing)
{
    CPPHtmlDrawer drawer;
    EXPECT_EQ(drawer.Measure(QString()), QSize(0, 0));
    EXPECT_TRUE(drawer.Lines().empty());

    EXPECT_EQ(drawer.Measure(QStringLiteral("<b><i></i></b><font color=red></font>")), QSize(1, 1));
    EXPECT_TRUE(drawer.Text().isEmpty()); // treated as empty from now on
    // The picture after the tag-only measure must stay white in all 400 pixels of the 20 by 20
    // area. Pixel drops the alpha byte, so 0xFFFFFF compares the colour alone.
    const QImage image = RenderText(drawer, QSize(20, 20));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Pixel(image, x, y), 0xFFFFFFu) << x << ',' << y;
    }
}

// Each case lists the expected line texts and the count of 13-pixel line heights. A counted break
// adds height without adding entries to Lines(): "one<br=3>two" records two lines, yet its height
// is 4 * 13 + 1 = 53.
TEST(HtmlDrawer, LinesStackAndTheWidestSetsTheWidth)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> lines; // text of each line
        int breaks;                     // line heights in all
    };
    for (const Case& c : {Case{"ab<br>abcdef", {"ab", "abcdef"}, 2}, Case{"abcdef\nab", {"abcdef", "ab"}, 2},
                          Case{"one<br=3>two", {"one", "two"}, 4}}) {
        CPPHtmlDrawer drawer;
        const QSize size = drawer.Measure(QString::fromLatin1(c.text));
        int widest = 0;
        for (const char* line : c.lines)
            widest = std::max(widest, BodyWidth(QString::fromLatin1(line)));
        EXPECT_EQ(size, QSize(widest + 1, c.breaks * 13 + 1)) << c.text;
        ASSERT_EQ(drawer.Lines().size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // Each recorded line must measure exactly like its text measured alone in the body
            // font. No line here counts as wrapped, since no wrap width is set.
            EXPECT_EQ(drawer.Lines()[i].m_width, BodyWidth(QString::fromLatin1(c.lines[i]))) << c.text;
            EXPECT_EQ(drawer.Lines()[i].m_height, 13) << c.text;
            EXPECT_FALSE(drawer.Lines()[i].m_wrapped) << c.text;
        }
    }
}

// With no SetWrapWidth call the text stays one line however long, and the width is that of the
// whole string plus one.
TEST(HtmlDrawer, WithoutWrapWidthALongLineStaysWhole)
{
    const QString text = QStringLiteral("A rather long line of text, with commas, hyphen-joined words and more words");
    CPPHtmlDrawer drawer;
    const QSize size = drawer.Measure(text);
    ASSERT_EQ(drawer.Lines().size(), 1u);
    EXPECT_EQ(size.width(), BodyWidth(text) + 1);
}

TEST(HtmlDrawer, WrapsAtBreakCharactersOrCutsBetweenCharacters)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> lines;
    };
    // At a wrap width of 100 pixels.
    for (const Case& c : {Case{"Tiny-wordsmithing", {"Tiny-", "wordsmithing"}},
                          Case{"one two three four five", {"one two three", "four five"}},
                          Case{"Hi abcdefghijklmnopqrstuvwxyz", {"Hi", "abcdefghijklmnop", "qrstuvwxyz"}}}) {
        const QString text = QString::fromLatin1(c.text);
        // This precondition makes each case a real wrap: the whole text must be wider than the
        // 100-pixel wrap width.
        ASSERT_GT(BodyWidth(text), 100) << c.text;
        CPPHtmlDrawer drawer;
        drawer.SetWrapWidth(100);
        // At 100 pixels a hyphen ends the first piece and stays on it, and a space breaks between
        // words without counting in either line's width. "abcdefghijklmnopqrstuvwxyz" is too wide
        // even alone, so it is cut after its sixteenth letter.
        const QSize size = drawer.Measure(text);
        ASSERT_EQ(drawer.Lines().size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(drawer.Lines()[i].m_width, BodyWidth(QString::fromLatin1(c.lines[i]))) << c.text << ' ' << i;
            EXPECT_LE(drawer.Lines()[i].m_width, 100) << c.text;
            // Only the last line of each text has m_wrapped false; each earlier one ended because
            // the width ran out.
            EXPECT_EQ(drawer.Lines()[i].m_wrapped, i + 1 < c.lines.size()) << c.text;
        }
        // 101 allows the one extra pixel on top of the 100-pixel wrap width.
        EXPECT_LE(size.width(), 101);
    }
    // The cut takes as many characters as fit: one more would not.
    EXPECT_GT(BodyWidth(QStringLiteral("abcdefghijklmnopq")), 100);
    EXPECT_GT(BodyWidth(QStringLiteral("one two three four")), 100);
}

TEST(HtmlDrawer, BothPassesAgreeOnEveryLine)
{
    // The drawing pass meets the lines the measuring pass recorded: every line gets
    // its link pieces, each at the top of its line and inside the wrap width.
    CPPHtmlDrawer drawer;
    drawer.SetWrapWidth(120);
    const QSize size = drawer.Measure(
        QStringLiteral("<a href='x'>Words, words; more words and yet-more-words to wrap at <b>bold</b> places.</a>"));
    (void)RenderText(drawer, size);
    // At least four lines are required so the check spans several breaks. The height must equal
    // the recorded lines times 13 plus one, so the measuring pass kept no line that the list
    // lacks.
    const std::size_t lines = drawer.Lines().size();
    ASSERT_GE(lines, 4u);
    EXPECT_EQ(size.height(), static_cast<int>(lines) * 13 + 1);
    std::vector<int> piecesPerLine(lines);
    for (const LinkArea& area : drawer.LinkAreas()) {
        ASSERT_EQ(area.m_rect.top() % 13, 0);
        const auto line = static_cast<std::size_t>(area.m_rect.top() / 13);
        ASSERT_LT(line, lines);
        ++piecesPerLine[line];
        EXPECT_LE(area.m_rect.left() + area.m_rect.width(), 120);
    }
    for (std::size_t line = 0; line < lines; ++line)
        EXPECT_GE(piecesPerLine[line], 1) << line;
}

TEST(HtmlDrawer, AlignmentPlacesTheLineInTheArea)
{
    struct Case
    {
        const char* tag;
        int left; // for a 300-pixel area and the line's width w: -1 centre, -2 right
    };
    // w is the line's own width. The link rectangle spans exactly the text, so its left edge shows
    // where alignment placed the line.
    const int w = BodyWidth(QStringLiteral("Centre me"));
    for (const Case& c : {Case{"left", 0}, Case{"center", -1}, Case{"right", -2}}) {
        CPPHtmlDrawer drawer;
        (void)drawer.Measure(QStringLiteral("<%1><a href='x'>Centre me</a></%1>").arg(QLatin1String(c.tag)));
        (void)RenderText(drawer, QSize(300, 20));
        ASSERT_EQ(drawer.LinkAreas().size(), 1u) << c.tag;
        // Centring halves the free space with integer division: if w were 61, the left edge would
        // be (300 - 61) / 2 = 119.
        const int expected = c.left == -1 ? (300 - w) / 2 : c.left == -2 ? 300 - w : c.left;
        EXPECT_EQ(drawer.LinkAreas()[0].m_rect.left(), expected) << c.tag;
        EXPECT_EQ(drawer.LinkAreas()[0].m_rect.width(), w) << c.tag;
    }
}

TEST(HtmlDrawer, JustifiedParagraphStretchesAllButItsLastLine)
{
    CPPHtmlDrawer drawer;
    drawer.SetWrapWidth(150);
    const QSize size = drawer.Measure(
        QStringLiteral("<justify><a href='x'>The quick brown fox jumps over the lazy dog and sleeps.</a></justify>"));
    // The sentence must break into exactly three lines at 150 pixels for the per-line checks
    // below.
    ASSERT_EQ(drawer.Lines().size(), 3u);
    (void)RenderText(drawer, QSize(150, size.height()));
    // One link piece per line: the first two end at the area's right edge.
    ASSERT_EQ(drawer.LinkAreas().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QRect rect = drawer.LinkAreas()[static_cast<std::size_t>(i)].m_rect;
        EXPECT_EQ(rect.left(), 0);
        EXPECT_EQ(rect.left() + rect.width(), i < 2 ? 150 : drawer.Lines()[2].m_width) << i;
        EXPECT_EQ(drawer.Lines()[static_cast<std::size_t>(i)].m_wrapped, i < 2);
    }
}

TEST(HtmlDrawer, HoverSendsOneRepaintPerChangeAndRedrawsTheLink)
{
    CPPHtmlDrawer drawer;
    std::vector<std::pair<int, std::intptr_t>> repaints;
    // The callback receives the link index and the value 77 given at registration. It records
    // every call, so the test can count repaints.
    drawer.SetRepaintCallback([&](int link, std::intptr_t value) { repaints.emplace_back(link, value); }, 77);
    const QSize size = drawer.Measure(QStringLiteral("Go <a href='/tmp'>there</a> or <a msg='m'>here</a>"));
    const QImage plain = RenderText(drawer, size);
    ASSERT_EQ(drawer.LinkAreas().size(), 2u);
    const QPoint first = drawer.LinkAreas()[0].m_rect.center();
    const QPoint second = drawer.LinkAreas()[1].m_rect.center();

    // Over plain text nothing is hovered: UpdateCursor returns false and sends no repaint, because
    // the hover did not change.
    EXPECT_FALSE(drawer.UpdateCursor(QPoint(1, 1)));
    EXPECT_TRUE(repaints.empty());
    EXPECT_TRUE(drawer.UpdateCursor(first));
    // A second point inside the same link still returns true, but it adds no repaint, so repaints
    // count changes rather than moves.
    EXPECT_TRUE(drawer.UpdateCursor(first + QPoint(1, 0)));
    ASSERT_EQ(repaints.size(), 1u);
    EXPECT_EQ(repaints[0], std::make_pair(0, std::intptr_t{77}));
    EXPECT_EQ(drawer.HoveredLink(), 0);

    // The hovered link is drawn with "a:hover": underlined, so the picture changes.
    const QImage hovered = RenderText(drawer, size);
    EXPECT_NE(hovered, plain);

    EXPECT_TRUE(drawer.UpdateCursor(second));
    // The cursor leaves every link here. UpdateCursor returns false and the callback gets -2,
    // after which the picture must equal the unhovered one.
    EXPECT_FALSE(drawer.UpdateCursor(QPoint(size.width() + 5, 1)));
    ASSERT_EQ(repaints.size(), 3u);
    EXPECT_EQ(repaints[1].first, 1);
    EXPECT_EQ(repaints[2].first, -2);
    EXPECT_EQ(RenderText(drawer, size), plain);
}

TEST(HtmlDrawer, ActivatingLinksOpensAddressesAndSendsMessages)
{
    // HtmlLinkUrl turns a bare path into a file URL and keeps a scheme that is given.
    EXPECT_EQ(HtmlLinkUrl(QStringLiteral("/srv/talks/Presentations")),
              QUrl::fromLocalFile(QStringLiteral("/srv/talks/Presentations")));
    EXPECT_EQ(HtmlLinkUrl(QStringLiteral("https://example.org/a")).scheme(), QStringLiteral("https"));
    // In a browser command, %s becomes the whole address as one argument with its space kept, and
    // the text after the colon is not passed. Without %s the address is appended, and an empty
    // command gives an empty list.
    EXPECT_EQ(BrowserCommand(QStringLiteral("firefox -new-tab %s:lynx"), QStringLiteral("/a b")),
              (QStringList{QStringLiteral("firefox"), QStringLiteral("-new-tab"), QStringLiteral("/a b")}));
    EXPECT_EQ(BrowserCommand(QStringLiteral("xdg-open"), QStringLiteral("/a")),
              (QStringList{QStringLiteral("xdg-open"), QStringLiteral("/a")}));
    EXPECT_TRUE(BrowserCommand(QString(), QStringLiteral("/a")).isEmpty());

    // Off screen the desktop opens nothing, so the folder goes to $BROWSER.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("opened"));
    const QString browser = dir.filePath(QStringLiteral("browser"));
    {
        QFile script(browser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script set as $BROWSER writes its first argument to a .part file and then renames
        // it. The record therefore appears only when complete, and the poll below never reads half
        // a file.
        script.write(QStringLiteral("#!/bin/sh\nprintf %s \"$1\" > %1.part && mv %1.part %1\n").arg(record).toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The previous $BROWSER is saved and written back right after the activations, before the
    // wait.
    const QByteArray previous = qgetenv("BROWSER");
    qputenv("BROWSER", browser.toUtf8());

    CPPHtmlDrawer drawer;
    QStringList messages;
    drawer.SetMessageLinkCallback(
        [&](const QString& text, std::intptr_t value) { messages << text + QString::number(value); }, 5);
    const QSize size = drawer.Measure(
        QStringLiteral("<a href='/srv/talks/My Presentations'>folder</a> <a msg='again'>msg</a> <a>none</a>"));
    (void)RenderText(drawer, size);
    ASSERT_EQ(drawer.LinkAreas().size(), 3u);
    // Each link is activated through LinkAt at its area's top-left corner, so hit-testing and
    // activation must agree on the index.
    for (std::size_t i = 0; i < 3; ++i)
        drawer.ActivateLink(drawer.LinkAt(drawer.LinkAreas()[i].m_rect.topLeft()));
    // Indexes -1 and 3 lie outside the three links. The message list below still holds only the
    // msg link's text, so these calls send nothing.
    drawer.ActivateLink(-1);
    drawer.ActivateLink(3);
    qputenv("BROWSER", previous);

    QFile opened(record);
    // The browser runs apart from the test, so the record is polled for up to 500 * 10 ms = 5
    // seconds before it is read.
    for (int i = 0; i < 500 && !opened.exists(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), QStringLiteral("/srv/talks/My Presentations"));
    // The message callback got "again" with the registered value 5 appended. Neither the folder
    // link nor the link with no target sent a message.
    EXPECT_EQ(messages, QStringList{QStringLiteral("again5")});
    // A link without text is no link for the cursor.
    EXPECT_FALSE(drawer.UpdateCursor(drawer.LinkAreas()[2].m_rect.center()));
}

TEST(HtmlDrawer, TabsRulesAndImagesMoveThePen)
{
    CPPHtmlDrawer drawer;
    // The 20 by 20 red picture under handle 0x10 serves the bmp and ilst cases. Handle 0x99 has no
    // picture, so that case measures as the "a" alone.
    drawer.SetImageHandle(0x10, SolidImage(20, Qt::red));
    struct Case
    {
        const char* text;
        int width;
        int height;
    };
    const int a = BodyWidth(QStringLiteral("a"));
    // A rule adds its width to the pen. At size=9 it raises the line from 13 to 17, while size=4
    // fits within 13.
    for (const Case& c : {Case{"a<t>a", 32 + a, 13}, Case{"a<t=3>", 96, 13}, Case{"<t>", 32, 13},
                          Case{"a<hr width=40 size=4>", a + 40, 13}, Case{"<hr width=40 size=9>", 40, 17},
                          Case{"<bmp handle=0x10>a", 20 + a, 23}, Case{"<bmp handle=0x10 style=s>", 24, 24},
                          Case{"<bmp handle=0x99>a", a, 13}, Case{"<ilst handle=0x10 cx=10 index=3>", 10, 10},
                          Case{"<ilst handle=0x10 cx=10 index=4>", 0, 0}}) {
        const QSize size = drawer.Measure(QString::fromLatin1(c.text));
        // Each size here is its content plus one pixel each way. The last case expects exactly (1,
        // 1), the size of a text with no content.
        EXPECT_EQ(size - QSize(1, 1), QSize(c.width, std::max(c.height, 0))) << c.text;
    }
}

TEST(HtmlDrawer, ImagesWithAlphaAndShadowsSurviveAScaledPainter)
{
    // The dot holds 64 device pixels with a blue square from 16 to 47. At device ratio 2 that
    // square covers logical 8 to 23 inside a 32-pixel icon.
    QImage dot(64, 64, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    for (int y = 16; y < 48; ++y) {
        for (int x = 16; x < 48; ++x)
            dot.setPixel(x, y, qRgba(0, 0, 255, 255));
    }
    dot.setDevicePixelRatio(2); // 32 by 32 logical pixels, sharp at twice the density
    for (const int scale : {1, 2}) {
        CPPHtmlDrawer drawer;
        drawer.SetImageHandle(7, dot);
        const QSize size = drawer.Measure(QStringLiteral("<icon handle=7 style=s>Text"));
        ASSERT_EQ(size.height() - 1, 39); // the icon and its shadow above the text's descent
        // At scale 2 the image holds twice the pixels each way, so every logical coordinate is
        // multiplied by scale when sampling.
        const QImage image = RenderText(drawer, size + QSize(10, 10), scale);
        EXPECT_EQ(Pixel(image, 16 * scale, 16 * scale), 0x0000FFu) << scale;
        // A blue corner at logical (8, 8) next to a white diagonal neighbour shows the icon is
        // neither shifted nor blurred by the device-ratio conversion.
        EXPECT_EQ(Pixel(image, 8 * scale, 8 * scale), 0x0000FFu) << scale; // the square's corner
        EXPECT_EQ(Pixel(image, 8 * scale - 1, 8 * scale - 1), 0xFFFFFFu) << scale;
        // The soft shadow darkens the white beside the square's bottom-right.
        EXPECT_LT(qRed(image.pixel(26 * scale, 26 * scale)), 250) << scale;
        // Text is drawn too.
        bool ink = false;
        // Ink is searched only right of logical x 36, past the icon. Otherwise the blue square,
        // whose red channel is 0, would count as text.
        for (int y = 0; y < image.height() && !ink; ++y) {
            for (int x = 36 * scale; x < image.width() && !ink; ++x)
                ink = qRed(image.pixel(x, y)) < 100;
        }
        EXPECT_TRUE(ink) << scale;
    }
}

TEST(HtmlDrawer, DisabledColoursDrawEverythingInOneColour)
{
    CPPHtmlDrawer drawer;
    // With colours disabled, the red font colour, the yellow background and the red bitmap must
    // all come out in DisabledColor().
    drawer.EnableColors(false);
    drawer.SetImageHandle(3, SolidImage(10, Qt::red));
    const QSize size = drawer.Measure(QStringLiteral("<font color=red bkgnd=yellow>W</font><bmp handle=3>"));
    const QImage image = RenderText(drawer, size);
    const QRgb disabled =
        qRgb(RedOf(drawer.DisabledColor()), GreenOf(drawer.DisabledColor()), BlueOf(drawer.DisabledColor())) &
        0xFFFFFFu;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // A red channel that beats green or blue by more than 40 would mean red or yellow came
            // through.
            ASSERT_FALSE(c.red() > c.green() + 40 || c.red() > c.blue() + 40) << x << ',' << y; // no red, no yellow
        }
    }
    // Near the bottom-right corner, where the bitmap ends the line, the pixel must be exactly the
    // disabled colour.
    EXPECT_EQ(Pixel(image, size.width() - 5, size.height() - 5), disabled);
}

} // namespace
