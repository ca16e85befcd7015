// The font layer: cells of exactly the style's size, pinned faces, safe weights and sizes.
#include "richtext/HtmlFont.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// For each pinned face and each size from 9 to 36 pixels, the cell must be exactly the requested
// size, split into ascent and descent with no pixel lost to rounding and the ascent always the
// larger part.
TEST(HtmlFont, CellHeightIsTheStyleSizeForEveryPinnedFace)
{
    for (const char* face : {"verdana", "Arial", "times new roman", "Courier", "courier new"}) {
        for (const int size : {9, 12, 13, 16, 18, 24, 36}) {
            TextStyle style;
            style.m_face = QString::fromLatin1(face);
            style.m_size = size;
            const HtmlFont& font = HtmlFontFor(style);
            EXPECT_EQ(font.m_height, size) << face;
            EXPECT_EQ(font.m_ascent + font.m_descent, size) << face << ' ' << size;
            EXPECT_GT(font.m_ascent, font.m_descent) << face << ' ' << size;
            // The glyphs are made smaller than the cell, by the face's own ratio.
            EXPECT_LE(font.m_font.pixelSize(), size) << face << ' ' << size;
        }
    }
}

TEST(HtmlFont, FacesAreSubstitutedWithoutRegardToCase)
{
    struct Case
    {
        const char* face;
        const char* family;
    };
    // The lookup ignores case, so "Verdana" and "verdana" both land on DejaVu Sans and "ARIAL"
    // lands on Liberation Sans.
    for (const Case& c : {Case{"Verdana", "DejaVu Sans"}, Case{"verdana", "DejaVu Sans"},
                          Case{"ARIAL", "Liberation Sans"}, Case{"times new roman", "Liberation Serif"},
                          Case{"Courier", "Liberation Mono"}, Case{"courier new", "Liberation Mono"}}) {
        EXPECT_EQ(HtmlFontFamily(QString::fromLatin1(c.face)), QString::fromLatin1(c.family)) << c.face;
        TextStyle style;
        style.m_face = QString::fromLatin1(c.face);
        // QFontInfo reports the family that was actually resolved, and a prefix match lets a
        // system family name with an added suffix pass.
        EXPECT_TRUE(QFontInfo(HtmlFontFor(style).m_font).family().startsWith(QString::fromLatin1(c.family))) << c.face;
    }
    // A face with no entry comes back exactly as given.
    EXPECT_EQ(HtmlFontFamily(QStringLiteral("Tahoma")), QStringLiteral("Tahoma"));
}

TEST(HtmlFont, ArialSixteenHasTheMeasuredMetrics)
{
    TextStyle style;
    style.m_face = QStringLiteral("arial");
    style.m_size = 16;
    const HtmlFont& font = HtmlFontFor(style);
    // The glyphs get 14 pixels inside the 16-pixel cell, and the ascent of 13 plus the descent of
    // 3 fills that cell.
    EXPECT_EQ(font.m_font.pixelSize(), 14);
    EXPECT_EQ(font.m_ascent, 13);
    EXPECT_EQ(font.m_descent, 3);
    EXPECT_EQ(font.m_font.hintingPreference(), QFont::PreferFullHinting);
}

// A weight of 0 falls back to QFont::Normal and a size of 0 falls back to 16 pixels, so the result
// must measure the same as an explicit 16-pixel normal style.
TEST(HtmlFont, ZeroWeightIsNormalAndZeroSizeIsTheDefault)
{
    TextStyle zero;
    zero.m_weight = 0;
    zero.m_size = 0;
    TextStyle normal;
    normal.m_size = 16;
    const HtmlFont& font = HtmlFontFor(zero);
    EXPECT_EQ(font.m_font.weight(), QFont::Normal);
    EXPECT_EQ(font.m_height, 16);
    EXPECT_EQ(font.Width(u"Width"), HtmlFontFor(normal).Width(u"Width"));
    TextStyle bold = normal;
    bold.m_weight = 700;
    // Weight 700 must widen the text, which shows that the style's weight reaches the QFont.
    EXPECT_GT(HtmlFontFor(bold).Width(u"Width"), font.Width(u"Width"));
}

} // namespace
