// The link control: colours while hovered and after opening, underline modes,
// tooltip and fitting, failure texts, the $BROWSER fallback and accessibility.
#include "controls/CHyperLink.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A link in a parent window, attached, with a cursor the test moves and an opener
// and failure reporter that record instead of reaching the desktop.
struct LinkFixture
{
    // The link is created with this widget as its Qt parent, which deletes it when the fixture
    // ends.
    QWidget parent;
    CHyperLink* link = nullptr;
    // The link reads the cursor position through SetCursorSource, so tests move this point instead
    // of the real mouse.
    QPoint cursor;
    QStringList opened;
    // Whatever the opener returns is taken as the open result, so setting a failure code here
    // makes a click fail without touching the desktop.
    int openResult = CHyperLink::kOpenedResult;
    QStringList reported;

    // The hooks are installed before PreSubclassWindow and SetUnderline, and the parent is shown
    // only after that. The cursor starts at the parent's (0, 0), which lies above and to the left
    // of the link's geometry at (20, 30).
    explicit LinkFixture(const QString& text = QStringLiteral("https://tavrel.example.org/"), int mode = -1)
    {
        parent.resize(300, 100);
        link = new CHyperLink(text, &parent);
        link->setGeometry(20, 30, 200, 16);
        link->SetCursorSource([this] { return cursor; });
        link->SetOpener([this](const QString& target) {
            opened << target;
            return openResult;
        });
        link->SetFailureReporter([this](CHyperLink*, const QString& message) { reported << message; });
        link->PreSubclassWindow();
        link->SetUnderline(mode);
        parent.show();
        cursor = parent.mapToGlobal(QPoint(0, 0)); // outside the link
    }

    // The mouse move is delivered synchronously with sendEvent, so the link's hover state has
    // changed by the time Hover returns.
    void Hover()
    {
        cursor = link->mapToGlobal(QPoint(2, 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(cursor), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &move);
    }
    // No event is sent, so tests wait longer than kHoverTimerMs for the link to notice on its own
    // that the cursor has moved away.
    void Leave() { cursor = parent.mapToGlobal(QPoint(280, 90)); }
    void Click() { QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); }
};

TEST(HyperLink, ColoursFollowHoverAndVisit)
{
    LinkFixture f;
    // The unvisited colour is (0, 0, 238), the hover colour (255, 0, 0) and the visited colour
    // (85, 26, 139).
    EXPECT_EQ(f.link->CurrentTextColour(), QColor(0, 0, 238));
    f.Hover();
    EXPECT_TRUE(f.link->IsOver());
    EXPECT_EQ(f.link->CurrentTextColour(), QColor(255, 0, 0));
    f.Leave();
    QTest::qWait(CHyperLink::kHoverTimerMs + 100);
    EXPECT_FALSE(f.link->IsOver());
    EXPECT_EQ(f.link->CurrentTextColour(), QColor(0, 0, 238));

    // A click passes the text to the opener, since no separate target was set, and marks the link
    // visited.
    f.Click();
    ASSERT_EQ(f.opened, QStringList{"https://tavrel.example.org/"});
    EXPECT_TRUE(f.link->GetVisited());
    EXPECT_EQ(f.link->CurrentTextColour(), QColor(85, 26, 139));
    f.Hover();
    EXPECT_EQ(f.link->CurrentTextColour(), QColor(255, 0, 0)) << "hover wins over visited";
}

TEST(HyperLink, HoverColourIsWhatIsDrawn)
{
    LinkFixture f(QStringLiteral("WWWWWWWW"));
    f.Hover();
    // Pixels are counted in the rendered widget, not just in the reported colour. More than 10
    // exact hover-red pixels shows the text is actually painted in that colour.
    const QImage shot = f.link->grab().toImage();
    int hoverPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            hoverPixels += shot.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_GT(hoverPixels, 10);
}

TEST(HyperLink, UnderlineModes)
{
    struct Case
    {
        int mode;
        bool before;
        bool hovered;
        bool after;
    };
    // Mode -1 is also the fixture's default.
    const Case cases[] = {
        {-1, false, true, false}, // only while hovered
        {0, false, false, false}, // never
        {1, true, true, true},    // always, also once the mouse has left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LinkFixture f(QStringLiteral("https://tavrel.example.org/"), c.mode);
        EXPECT_EQ(f.link->IsUnderlined(), c.before);
        f.Hover();
        EXPECT_EQ(f.link->IsUnderlined(), c.hovered);
        f.Leave();
        QTest::qWait(CHyperLink::kHoverTimerMs + 100); // gone within one tick of leaving
        EXPECT_EQ(f.link->IsUnderlined(), c.after);
    }
}

TEST(HyperLink, TooltipTextAndFit)
{
    LinkFixture f(QStringLiteral("Write to us"));
    EXPECT_EQ(f.link->toolTip(), QStringLiteral("Write to us")) << "the text is the target when none was set";
    f.link->SetLinkTarget(QStringLiteral("mailto:support@tavrel.example.org"));
    EXPECT_EQ(f.link->toolTip(), QStringLiteral("mailto:support@tavrel.example.org"));
    QFont underlined = f.link->font();
    underlined.setUnderline(true);
    // Fitting shrinks the 200 x 16 geometry to the text's size measured in the underlined font.
    EXPECT_EQ(f.link->size(), QFontMetrics(underlined).size(0, QStringLiteral("Write to us")));
    EXPECT_EQ(f.link->pos(), QPoint(20, 30)) << "left-aligned: keeps its left and top";

    // Empty text shows the target.
    QWidget parent;
    // This link has no fixture hooks; only the text substitution done by PreSubclassWindow is
    // checked.
    CHyperLink empty(QString(), &parent);
    empty.SetLinkTarget(QStringLiteral("https://tavrel.example.org/"));
    empty.PreSubclassWindow();
    EXPECT_EQ(empty.text(), QStringLiteral("https://tavrel.example.org/"));
}

TEST(HyperLink, FitKeepsRightEdgeOrCentre)
{
    QWidget parent;
    CHyperLink right(QStringLiteral("abc"), &parent);
    right.setAlignment(Qt::AlignRight);
    right.setGeometry(100, 10, 200, 20);
    right.PreSubclassWindow();
    // Right alignment keeps the right edge at 100 + 200 - 1 = 299. The centred link keeps QRect's
    // integer centre of x 100..299 and y 10..49, which is (199, 29), within one pixel.
    EXPECT_EQ(right.geometry().right(), 299);
    CHyperLink centred(QStringLiteral("abc"), &parent);
    centred.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    centred.setGeometry(100, 10, 200, 40);
    centred.PreSubclassWindow();
    EXPECT_NEAR(centred.geometry().center().x(), 199, 1);
    EXPECT_NEAR(centred.geometry().center().y(), 29, 1);
}

TEST(HyperLink, FailedOpenReportsTheReason)
{
    LinkFixture f;
    f.link->SetVisited(true);
    // A failed open clears the visited flag even though it was set beforehand, and reports the
    // failure exactly once.
    f.openResult = 31;
    f.Click();
    EXPECT_FALSE(f.link->GetVisited());
    ASSERT_EQ(f.reported.size(), 1);
    EXPECT_EQ(f.reported[0], QStringLiteral("Unable to open hyperlink:\n\nThere is no application associated\n"
                                            "with the given filename extension."));
}

TEST(HyperLink, FailureTexts)
{
    const std::pair<int, const char*> cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {26, "A sharing violation occurred. "},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {32, "The specified dynamic-link library was not found."},
        {42, "Unknown Error (42) occurred."},
        {-7, "Unknown Error (-7) occurred."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(CHyperLink::FailureMessage(code), QStringLiteral("Unable to open hyperlink:\n\n") + text) << code;
}

TEST(HyperLink, MissingFilesAreNamedByTheirFault)
{
    QTemporaryDir dir;
    // The result tells a missing file (2) apart from a file whose folder is also missing (3).
    EXPECT_EQ(CHyperLink::OpenWithDesktop(dir.filePath("absent.odp")), 2);
    EXPECT_EQ(CHyperLink::OpenWithDesktop(dir.filePath("no-folder/absent.odp")), 3);
}

TEST(HyperLink, BrowserFallbackGetsTheTarget)
{
    // Off screen the desktop opens nothing, so the command in $BROWSER is used.
    QTemporaryDir dir;
    const QString record = dir.filePath("opened.txt");
    const QString script = dir.filePath("browser.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes its first argument to the record file, which shows what target the browser
    // command received.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(record).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("BROWSER");
    // The link is expected to replace %s in the $BROWSER entry with the target.
    qputenv("BROWSER", (script + " %s:firefox").toUtf8());
    const int result = CHyperLink::OpenWithDesktop(QStringLiteral("https://tavrel.example.org/"));
    qputenv("BROWSER", saved);
    // Results above 32 count as success here, since the failure codes tested are 32 or below.
    EXPECT_GT(result, 32);
    // The browser command runs asynchronously, so the test polls for the record file for up to 200
    // x 10 ms.
    for (int i = 0; i < 200 && !QFile::exists(record); ++i)
        QTest::qWait(10);
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray("https://tavrel.example.org/"));

    qputenv("BROWSER", dir.filePath("no-such-browser").toUtf8());
    // A $BROWSER command that does not exist gives 2; with no $BROWSER at all, the result is 31.
    EXPECT_EQ(CHyperLink::OpenWithDesktop(QStringLiteral("https://tavrel.example.org/")), 2);
    qunsetenv("BROWSER");
    EXPECT_EQ(CHyperLink::OpenWithDesktop(QStringLiteral("https://tavrel.example.org/")), 31);
    if (!saved.isEmpty())
        qputenv("BROWSER", saved);
}

TEST(HyperLink, AssistiveTechnologiesReadAndPressIt)
{
    LinkFixture f(QStringLiteral("support@tavrel.example.org"));
    f.link->SetLinkTarget(QStringLiteral("mailto:support@tavrel.example.org"));
    // The accessible interface exposes the text as its Name and the target as its Description. Its
    // press action opens the link just as a click does.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(f.link);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Link);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("support@tavrel.example.org"));
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("mailto:support@tavrel.example.org"));
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(f.opened, QStringList{"mailto:support@tavrel.example.org"});
    // After opening, the link's accessible state is traversed.
    EXPECT_TRUE(face->state().traversed);

    // The keyboard reaches it too.
    f.link->setFocus();
    // Return on the focused link opens it again, making a second entry in opened.
    QTest::keyClick(f.link, Qt::Key_Return);
    EXPECT_EQ(f.opened.size(), 2);
}

} // namespace
