// Button sets of the style word, custom buttons, default button and button texts.
#include "tests/richtext/MarkupTestSupport.h"

#include "msgbox/MessageBoxButtons.h"

#include "msgbox/MessageBoxTexts.h"
#include <QWidget>

#include <gtest/gtest.h>

TEST(MessageBoxButtons, SetsOfTheStyleWordAndTheCancelRule)
{
    struct Case
    {
        unsigned style;
        std::vector<unsigned> keys;
        bool cancelAllowed;
    };
    const std::vector<Case> cases{
        {0x40, {IDOK}, true},
        {0x24, {IDYES, IDNO}, false},
        {0x1, {IDOK, IDCANCEL}, true},
        {0x2, {IDABORT, IDRETRY, IDIGNORE}, false},
        {0x3, {IDYES, IDNO, IDCANCEL}, true},
        {0x3 | RMB_YES_TO_ALL | RMB_NO_TO_ALL, {IDYES, ID_YES_TO_ALL, IDNO, ID_NO_TO_ALL, IDCANCEL}, true},
        {0x4 | RMB_NO_TO_ALL, {IDYES, IDNO, ID_NO_TO_ALL}, false},
        {0x5, {IDRETRY, IDCANCEL}, true},
        {0x6, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, true},
        {0x7, {IDCONTINUE, IDABORT}, false},
        {0x8, {ID_SKIP, ID_SKIP_ALL, IDCANCEL}, true},
        {0x9, {IDIGNORE, ID_IGNORE_ALL, IDCANCEL}, true},
        {0xA, {}, false},
        {0xF, {}, false},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags each failure with the style value, so a failing row can be told apart
        // from the others in the loop.
        SCOPED_TRACE(c.style);
        EXPECT_EQ(StandardButtonKeys(c.style), c.keys);
        // Passing false for custom buttons checks the Cancel rule for the standard sets alone; the
        // two checks after the loop cover the custom case.
        EXPECT_EQ(CancelAllowed(c.style, false), c.cancelAllowed);
    }
    // Custom buttons take the OK set's Cancel away, not that of the sets with Cancel.
    EXPECT_FALSE(CancelAllowed(0x0, true));
    // A set that already holds a Cancel button keeps it even when custom buttons are present.
    EXPECT_TRUE(CancelAllowed(0x1, true));
}

TEST(MessageBoxButtons, CustomButtonsFromLines)
{
    struct Case
    {
        const char* text;
        std::vector<QString> captions;
    };
    // Captions split on line feeds. A lone carriage return is dropped, so "Save\rAll" joins into
    // one caption. Empty lines are skipped, so "\r\n\n" yields nothing. At most four captions are
    // kept, so the fifth and sixth lines of the numbered row are cut.
    const std::vector<Case> cases{
        {"A\r\n\nB\n", {"A", "B"}},
        {"Save\rAll", {"SaveAll"}},
        {"One", {"One"}},
        {"1\n2\n\n3\n4\n5\n6", {"1", "2", "3", "4"}},
        {"\r\n\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CustomButtonLines(QString::fromUtf8(c.text)), c.captions);
    }
}

TEST(MessageBoxButtons, WholeButtonRows)
{
    QWidget owner;
    // Only IDYES and ID_CUSTOM_2 have texts here; every other key falls back to its built-in
    // caption, such as "No" or "OK".
    const std::map<unsigned, MessageText> texts{{IDYES, "Ja"}, {ID_CUSTOM_2, "Second"}};
    struct Case
    {
        const char* name;
        RichMessageBoxParams params;
        std::vector<unsigned> keys;
        std::vector<QString> captions;
    };
    std::vector<Case> cases;
    // The helper sets only the style. Each case changes further fields on cases.back() after
    // push_back, because the vector holds its own copy of the case.
    auto params = [](unsigned style) {
        RichMessageBoxParams p;
        p.m_style = style;
        return p;
    };
    // Custom buttons replace the Yes/No set entirely and take keys 23 and 24 in line order.
    cases.push_back({"custom replace the set", params(0x24), {23, 24}, {"A", "B"}});
    cases.back().params.m_customButtons = "A\r\n\nB\n";
    // Help comes from MB_HELP, Report from the report message together with an owner, and "More
    // >>" from the more-info text. They follow OK and Cancel with keys 9, 21 and 31.
    cases.push_back({"help, report and toggle follow",
                     params(0x1 | MB_HELP),
                     {1, 2, 9, 21, 31},
                     {"OK", "Cancel", "Help", "Report", "More >>"}});
    cases.back().params.m_owner = &owner;
    cases.back().params.m_reportMessage = 1200;
    cases.back().params.m_moreInfoText = "Details";
    // A report message without an owner adds no Report button.
    cases.push_back({"no report without an owner", params(0x0), {1}, {"OK"}});
    cases.back().params.m_reportMessage = 1200;
    cases.push_back({"texts by key", params(0x24), {6, 7}, {"Ja", "No"}});
    cases.back().params.m_buttonTexts = &texts;
    // The first line keeps its own caption, while the second line "B" gives way to the map's text
    // for ID_CUSTOM_2.
    cases.push_back({"custom texts by key", params(0x0), {23, 24}, {"First", "Second"}});
    cases.back().params.m_customButtons = "First\nB";
    cases.back().params.m_buttonTexts = &texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned> keys;
        std::vector<QString> captions;
        // Keys and captions are gathered into separate lists, so a mismatch shows which of the two
        // differs.
        for (const MessageBoxButton& b : MessageBoxButtons(c.params)) {
            keys.push_back(b.m_key);
            captions.push_back(b.m_caption);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(captions, c.captions);
    }
}

TEST(MessageBoxButtons, DefaultIndexPastTheLastIsTheFirst)
{
    EXPECT_EQ(DefaultButtonIndex(MB_DEFBUTTON2, 2), 1);
    // MB_DEFBUTTON4 asks for the fourth button, but only two exist, so the index falls back to 0;
    // a count of zero also gives 0.
    EXPECT_EQ(DefaultButtonIndex(MB_DEFBUTTON4, 2), 0);
    EXPECT_EQ(DefaultButtonIndex(MB_DEFBUTTON3, 3), 2);
    EXPECT_EQ(DefaultButtonIndex(MB_DEFBUTTON1, 0), 0);
}

TEST(MessageBoxTexts, LookupOrderOfKeyTexts)
{
    // IDNO maps to id 500, which the string module below does not know, so its lookup continues to
    // the key's own resource.
    const std::map<unsigned, MessageText> texts{{IDOK, "Fine"}, {IDNO, MessageText::FromId(500)}};
    RichMessageBoxParams p;
    p.m_buttonTexts = &texts;
    // The module answers only two ids and returns nullopt for the rest, so keys whose resource it
    // lacks drop to their built-in texts.
    p.m_stringModule = [](unsigned id) -> std::optional<QString> {
        if (id == 9008)
            return QStringLiteral("Nein");
        if (id == 9002)
            return QStringLiteral("Abbrechen");
        return std::nullopt;
    };
    EXPECT_EQ(KeyText(IDOK, p), "Fine"); // the caller's map
    EXPECT_EQ(KeyText(IDNO, p), "Nein"); // map id without resource, then the key's resource
    EXPECT_EQ(KeyText(IDCANCEL, p), "Abbrechen");
    EXPECT_EQ(KeyText(TEXT_KEY_CHECKBOX, p, "Ask no more"), "Ask no more"); // the caller's default
    EXPECT_EQ(KeyText(IDYES, p), "Yes");                                    // built in
    // RMB_NO_RESOURCE_TEXT turns off module lookups. Cancel then reads its built-in text, and a
    // text given only by id resolves to empty.
    p.m_style |= RMB_NO_RESOURCE_TEXT;
    EXPECT_EQ(KeyText(IDCANCEL, p), "Cancel");
    EXPECT_EQ(ResolveMessageText(MessageText::FromId(9002), p), "");
}

TEST(MessageBoxTexts, CountdownFormats)
{
    // The built-in countdown caption format puts the text first and the number second.
    EXPECT_EQ(FormatTextAndNumber(BuiltInKeyText(TEXT_KEY_COUNTDOWN_CAPTION), "Caption", 2),
              "Caption (2 seconds remaining)");
    EXPECT_EQ(CountdownButtonCaption("OK", 5), "OK = 5");
    // A caller's format never reads past its two arguments.
    EXPECT_EQ(FormatTextAndNumber("%d %s %s %x 100%%", "T", 3), "%d T %s %x 100%");
}
