// Box sizes and the places of buttons and checkbox: the formulas on fixed
// measures, and real boxes against what their renderer and font measure.
#include "tests/richtext/MarkupTestSupport.h"

#include "msgbox/CPPMessageBoxTemplate.h"
#include "msgbox/MessageBoxIcons.h"
#include "msgbox/MessageBoxLayout.h"
#include "msgbox/RichMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct LayoutCase
{
    const char* name;
    MessageBoxMeasures measures;
    QSize client;
    int controlHeight;
    std::vector<QRect> buttons;
    QRect checkbox;
};

MessageBoxMeasures Measures(QSize message, std::vector<QSize> captions)
{
    MessageBoxMeasures m;
    m.m_messageText = message;
    m.m_buttonCaptions = std::move(captions);
    return m;
}

std::vector<LayoutCase> LayoutCases()
{
    std::vector<LayoutCase> cases;
    // One OK button under a 200 x 50 message: width 228, height 78 + 11 + 23.
    cases.push_back({"ok", Measures({200, 50}, {{20, 13}}), {228, 112}, 34, {{74 + 10, 78, 70, 17}}, {}});
    // Yes and No: the row is 2 x 91 - 11 = 171 wide, centred in 228; each
    // button starts W + 1 after the one before it.
    cases.push_back({"yesNo",
                     Measures({200, 50}, {{20, 13}, {15, 13}}),
                     {228, 112},
                     34,
                     {{28 + 10, 78, 70, 17}, {28 + 81 + 10, 78, 70, 17}},
                     {}});
    // Three buttons on a short message: the row sets the width, 3 x 91 + 11.
    cases.push_back({"threeButtonsWiderThanText",
                     Measures({60, 20}, {{30, 13}, {30, 13}, {30, 13}}),
                     {284, 82},
                     34,
                     {{11 + 10, 48, 70, 17}, {11 + 81 + 10, 48, 70, 17}, {11 + 162 + 10, 48, 70, 17}},
                     {}});
    // A long caption: 90 x 80 / 45 = 160, 16 x 23 / 13 = 28.31 -> 28.
    cases.push_back({"wideCaption", Measures({100, 30}, {{90, 16}}), {182, 97}, 39, {{11 + 10, 58, 150, 22}}, {}});
    // No message: only the button row.
    cases.push_back({"noMessage", Measures({}, {{20, 13}}), {102, 34}, 34, {{11 + 10, 0, 70, 17}}, {}});

    LayoutCase left{"leftAligned", Measures({200, 50}, {{20, 13}}), {228, 112}, 34, {{11 + 10, 78, 70, 17}}, {}};
    left.measures.m_buttonAlignment = 0;
    cases.push_back(left);
    LayoutCase right{
        "rightAligned", Measures({200, 50}, {{20, 13}}), {228, 112}, 34, {{228 - 11 - 80 + 10, 78, 70, 17}}, {}};
    right.measures.m_buttonAlignment = 1;
    cases.push_back(right);

    // A checkbox above the buttons: the band grows by 24; the box by the label.
    LayoutCase above{"checkboxAbove",         Measures({100, 30}, {{20, 13}}), {250, 116}, 58,
                     {{85 + 10, 82, 70, 17}}, {10, 116 - 11 - 34 - 13, 13, 13}};
    above.measures.m_checkboxLabel = 210;
    cases.push_back(above);
    LayoutCase below{"checkboxBelow",
                     Measures({100, 30}, {{20, 13}}),
                     {250, 116},
                     58,
                     {{85 + 10, 82 - 24, 70, 17}},
                     {10, 116 - 11 - 13, 13, 13}};
    below.measures.m_checkboxLabel = 210;
    below.measures.m_checkboxBelowButtons = true;
    cases.push_back(below);

    // Header of minimum 60 over a 20-high text, with a decorated control band.
    LayoutCase header{"headerAndDecoratedBand",
                      Measures({100, 30}, {{20, 13}}),
                      {128, 60 + 58 + 45},
                      45,
                      {{24 + 10, 60 + 58 + 11, 70, 17}},
                      {}};
    header.measures.m_hasHeader = true;
    header.measures.m_headerMinHeight = 60;
    header.measures.m_headerText = {50, 20};
    header.measures.m_controlBandDecorated = true;
    cases.push_back(header);
    // A separator caption wider than everything else widens the box.
    LayoutCase caption{
        "separatorCaption", Measures({100, 30}, {{20, 13}}), {310, 103}, 45, {{115 + 10, 69, 70, 17}}, {}};
    caption.measures.m_controlBandDecorated = true;
    caption.measures.m_controlSeparatorCaption = 300;
    cases.push_back(caption);
    return cases;
}

} // namespace

TEST(MessageBoxLayout, FormulasOnFixedMeasures)
{
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        const MessageBoxGeometry g = LayoutMessageBox(c.measures);
        EXPECT_EQ(g.m_client, c.client);
        EXPECT_EQ(g.m_controlHeight, c.controlHeight);
        EXPECT_EQ(g.m_buttons, c.buttons);
        EXPECT_EQ(g.m_checkbox, c.checkbox);
        if (!c.checkbox.isNull()) {
            EXPECT_EQ(g.m_checkboxLabel, QRect(10 + 13 + 6, c.checkbox.y(), c.measures.m_checkboxLabel, 13));
        }
    }
}

TEST(MessageBoxLayout, MoreInfoIsNotPartOfTheFirstHeight)
{
    MessageBoxMeasures m = Measures({100, 30}, {{20, 13}, {40, 13}});
    const MessageBoxGeometry collapsed = LayoutMessageBox(m);
    m.m_moreInfoText = {400, 70};
    const MessageBoxGeometry g = LayoutMessageBox(m);
    EXPECT_EQ(g.m_moreInfoHeight, 98);
    EXPECT_EQ(g.m_client.height(), collapsed.m_client.height());
    EXPECT_EQ(g.m_client.width(), 428); // but its width counts
}

TEST(MessageBoxLayout, ButtonExtentRoundsToNearest)
{
    EXPECT_EQ(ScaledButtonExtent({45, 13}), QSize(80, 23));
    EXPECT_EQ(ScaledButtonExtent({50, 14}), QSize(89, 25)); // 88.9, 24.77
    EXPECT_EQ(ScaledButtonExtent({10, 6}), QSize(18, 11));  // 17.8, 10.6
    EXPECT_EQ(ScaledButtonExtent({9, 5}), QSize(16, 9));    // 16.0, 8.85
}

TEST(MessageBoxLayout, CentredOnTheRectangle)
{
    EXPECT_EQ(CentredPosition({0, 0, 800, 600}, {201, 101}), QPoint(299, 249));
    EXPECT_EQ(CentredPosition({100, 50, 400, 300}, {200, 100}), QPoint(200, 150));
}

// Real boxes: the size follows the renderer's measure of the prepared text and the
// font's extent of the captions, whatever the fonts of the machine.
TEST(MessageBoxLayout, RealBoxesFollowTheirMeasures)
{
    struct Case
    {
        const char* text;
        unsigned style;
        std::vector<unsigned> keys;
    };
    const std::vector<Case> cases{
        {"The file is already in the list.", 0x40, {IDOK}},
        {"Do you really want to exit?", 0x24, {IDYES, IDNO}},
        {"Could not write the file.", 0x32, {IDABORT, IDRETRY, IDIGNORE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RichMessageBoxParams params = AppMessageBoxParams(nullptr, QString::fromUtf8(c.text), c.style);
        CPPMessageBoxTemplate box(params);
        CPPHtmlDrawer drawer;
        drawer.SetImageHandle(1, MessageBoxIcon(params, qApp->devicePixelRatio()));
        const QSize text = drawer.Measure(box.PreparedMessage());
        const QFontMetrics metrics(box.MessageFont());
        int w = 80;
        int h = 23;
        for (const auto& [key, button] : box.Buttons()) {
            w = std::max(w, qRound(metrics.horizontalAdvance(button->text()) * 80.0 / 45));
            h = std::max(h, qRound(metrics.height() * 23.0 / 13));
        }
        const int n = static_cast<int>(c.keys.size());
        const int messageHeight = text.isEmpty() ? 0 : text.height() + 28;
        // The caption whole in a bold title a fifth larger, beside the title bar's buttons.
        QFont title = box.MessageFont();
        title.setBold(true);
        const int caption = QFontMetrics(title).horizontalAdvance(box.windowTitle()) * 6 / 5 + 120;
        const int width = std::max({text.isEmpty() ? 0 : text.width() + 28, n * (w + 11) + 11, caption});
        EXPECT_EQ(box.size(), QSize(width, messageHeight + 11 + h));

        ASSERT_EQ(box.Buttons().size(), c.keys.size());
        const int x0 = (width - (n * (w + 11) - 11)) / 2;
        for (int i = 0; i < n; ++i) {
            const auto& [key, button] = box.Buttons()[i];
            EXPECT_EQ(key, c.keys[i]);
            EXPECT_EQ(button->geometry(), QRect(x0 + 10 + i * (w + 1), messageHeight, w - 10, h - 6));
        }
        EXPECT_TRUE(box.Buttons()[0].second->isDefault());
    }
}

TEST(MessageBoxLayout, IconAndAlignmentWrapTheMessage)
{
    CPPMessageBoxTemplate plain(AppMessageBoxParams(nullptr, "Text", 0x0));
    EXPECT_EQ(plain.PreparedMessage(), "Text");
    CPPMessageBoxTemplate right(AppMessageBoxParams(nullptr, "Text", 0x80000 | 0x40));
    EXPECT_EQ(right.PreparedMessage(),
              "<table cellpadding=5><tr><td width=32><icon handle=0x1></td><td><right>Text</right></td></tr></table>");
}

// A message that ends in a line feed, as system error texts do: the text flow
// ends a line at the break and starts none after it, so the box is as high as
// without it; the carriage return does not show.
TEST(MessageBoxLayout, MessageEndingInLineFeedAddsNoLineAndShowsNoCarriageReturn)
{
    CPPMessageBoxTemplate one(AppMessageBoxParams(nullptr, "No such file or directory", 0x0));
    CPPMessageBoxTemplate two(AppMessageBoxParams(nullptr, "No such file or directory\r\n", 0x0));
    CPPMessageBoxTemplate three(AppMessageBoxParams(nullptr, "No such file or directory\r\nsecond line", 0x0));
    EXPECT_EQ(two.width(), one.width());
    EXPECT_EQ(two.height(), one.height());
    CPPHtmlDrawer drawer;
    const QSize oneLine = drawer.Measure(QStringLiteral("No such file or directory"));
    EXPECT_EQ(three.height() - one.height(), oneLine.height() - 1) << "a line after the break is a line";
}
