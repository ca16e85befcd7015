// The file list's row notices and status text, the transparent label's repaint
// and the prompt edit's rules.
#include "controls/CVeskListCtrl.h"
#include "controls/CVeskTransparentStatic.h"
#include "controls/CXEditPrompt.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Before each test the list is 400 x 300 with three rows and is shown and exposed, so clicks and
// moves land on rows that have been laid out.
struct ListFixture : ::testing::Test
{
    CVeskListCtrl list;
    void SetUp() override
    {
        list.resize(400, 300);
        for (const char* name : {"/d/a.odp", "/d/b.odp", "/d/c.odp"})
            list.AppendRow(QString::fromLatin1(name), 2, 0);
        list.show();
        // If the window is never exposed, the ASSERT stops the test in SetUp.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Centre of a row's first cell, in viewport coordinates, as mouse events need.
    QPoint RowCentre(int row) const { return list.visualItemRect(list.item(row, 0)).center(); }
    // Sends a move with no buttons straight to the viewport, so hover handling runs without a real
    // cursor.
    void MoveTo(QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(list.viewport(), &move);
    }
};

TEST_F(ListFixture, ClickOnRowSendsItsIndexAndEmptyAreaSendsNothing)
{
    QSignalSpy spy(&list, &CVeskListCtrl::ListItemSelect);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCentre(1));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(list.currentRow(), 1); // the selection followed the click before the notice
    // (100,280) lies below the three rows, so no item is hit.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(100, 280));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ListFixture, OneKeyPressSendsTheMarkOnDownAndUp)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowCentre(0));
    // The spy is made after the click on row 0, so the click's own notice is not counted.
    QSignalSpy spy(&list, &CVeskListCtrl::ListItemSelect);
    QTest::keyClick(&list, Qt::Key_Down);
    // keyClick is a press and a release, and each of the two notices carries the new row 1.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
}

TEST_F(ListFixture, KeyWithoutSelectionMarkSendsNothing)
{
    // With no current index there is no row to report, so even a key press sends no notice.
    list.setCurrentIndex(QModelIndex());
    QSignalSpy spy(&list, &CVeskListCtrl::ListItemSelect);
    QTest::keyClick(&list, Qt::Key_Shift);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ListFixture, MouseOverCellReportsItsTextButNotAnEmptyOne)
{
    // The fourth row's text is empty: moving onto it must add no CellStatusText after row 2's.
    list.AppendRow(QString(), 2, 0);
    QSignalSpy spy(&list, &CVeskListCtrl::CellStatusText);
    MoveTo(RowCentre(2));
    MoveTo(RowCentre(3));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("/d/c.odp"));
    EXPECT_EQ(list.item(2, 0)->toolTip(), QStringLiteral("/d/c.odp"));
}

TEST_F(ListFixture, RowsKeepImageAndItemData)
{
    QPixmap red(20, 20);
    red.fill(Qt::red);
    list.SetImageList({QIcon(red), QIcon(red), QIcon(red)});
    // Inserting at 1 moves "/d/b.odp" to row 2, whose data stays 0.
    list.InsertRow(1, QStringLiteral("/d/x.odp"), 1, 1);
    EXPECT_EQ(list.RowText(1), QStringLiteral("/d/x.odp"));
    EXPECT_EQ(list.RowImage(1), 1);
    EXPECT_EQ(list.RowData(1), 1);
    EXPECT_EQ(list.RowData(2), 0);
    EXPECT_FALSE(list.item(1, 0)->icon().isNull());
    EXPECT_EQ(list.item(1, 0)->background().color(), QColor(Qt::white));
}

TEST(XEditPrompt, PromptIsNeverReadAsText)
{
    CXEditPrompt edit;
    edit.ReplacePrompt(QStringLiteral("<Type a path> "));
    EXPECT_TRUE(edit.IsPrompting());
    EXPECT_EQ(edit.WindowText(), QString());
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("<Type a path> "));

    // An empty text and the prompt itself keep prompting.
    edit.SetWindowText(QString());
    edit.SetWindowText(QStringLiteral("<Type a path> "));
    EXPECT_TRUE(edit.IsPrompting());
    EXPECT_EQ(edit.WindowText(), QString());

    // Any other text ends prompting for good; blanks are kept as typed.
    edit.SetWindowText(QStringLiteral("  /srv/out  "));
    EXPECT_FALSE(edit.IsPrompting());
    EXPECT_EQ(edit.WindowText(), QStringLiteral("  /srv/out  "));
    // Once prompting has ended, an empty text does not bring the prompt back, and the placeholder
    // stays cleared.
    edit.SetWindowText(QString());
    EXPECT_FALSE(edit.IsPrompting());
    EXPECT_EQ(edit.placeholderText(), QString());
}

TEST(XEditPrompt, FirstKeyOrClickEndsPrompting)
{
    // Each pass uses a fresh, shown edit: a typed 'a' stays as the text, while a right click ends
    // prompting and leaves the text empty.
    for (const bool byKey : {true, false}) {
        CXEditPrompt edit;
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        if (byKey)
            QTest::keyClick(&edit, Qt::Key_A);
        else
            QTest::mouseClick(&edit, Qt::RightButton);
        EXPECT_FALSE(edit.IsPrompting()) << byKey;
        EXPECT_EQ(edit.WindowText(), byKey ? QStringLiteral("a") : QString());
    }
    CXEditPrompt edit;
    // An empty prompt means the edit does not prompt at all.
    edit.ReplacePrompt(QString());
    EXPECT_FALSE(edit.IsPrompting());
}

TEST(XEditPrompt, PromptIsDrawnInThePromptColour)
{
    CXEditPrompt edit;
    edit.SetPromptColour(QColor(158, 158, 158));
    edit.ReplacePrompt(QStringLiteral("MMMMMMMMMM"));
    edit.resize(200, 24);
    const QImage shot = edit.grab().toImage();
    bool promptPixel = false;
    // The search ends at the first pixel in exactly the prompt colour: break leaves the column
    // loop and !promptPixel ends the row loop.
    for (int y = 0; y < shot.height() && !promptPixel; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(158, 158, 158)) {
                promptPixel = true;
                break;
            }
    EXPECT_TRUE(promptPixel);
}

TEST(TransparentStatic, ShortTextLeavesNoRemnantOfLongOne)
{
    QWidget parent;
    parent.resize(300, 40);
    // The parent fills itself with its own palette colour, so any pixel the label leaves unpainted
    // shows (252, 230, 154).
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(252, 230, 154));
    parent.setPalette(palette);
    CVeskTransparentStatic label(&parent);
    label.setGeometry(0, 0, 300, 40);
    label.setText(QStringLiteral("A much longer text than the next one"));
    // The long text is set first, so this checks that a shorter text repaints the area the long
    // one had covered.
    label.setText(QStringLiteral("Short"));
    const QImage shot = parent.grab().toImage();
    // Everything right of the short text is the parent's own colour.
    for (int x = 80; x < 300; x += 3)
        for (int y = 0; y < 40; y += 2)
            ASSERT_EQ(shot.pixelColor(x, y), QColor(252, 230, 154)) << x << "," << y;
    // And the short text itself is drawn.
    bool dark = false;
    // A pixel with lightness under 100 in the top-left 60 x 20 area counts as drawn text.
    for (int x = 0; x < 60 && !dark; ++x)
        for (int y = 0; y < 20; ++y)
            dark = dark || shot.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(dark);
    EXPECT_EQ(label.text(), QStringLiteral("Short"));
}

} // namespace
