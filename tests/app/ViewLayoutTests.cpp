// The view's start state, its layout formulas (also at the smallest useful
// sizes), the hint's bold ranges and the status text of the control under the mouse.
#include "ViewFixture.h"

#include "app/CEstProgressCtrl.h"
#include "app/CPictureBox.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

namespace {

TEST_F(ViewFixture, StartStateMatchesTheTable)
{
    CPellamView& v = *m_view;
    EXPECT_TRUE(v.SelectAllowed());
    EXPECT_FALSE(v.RepairAllowed());
    EXPECT_FALSE(v.SaveAllowed());
    EXPECT_TRUE(v.Button(ID_VESK_BTN_SELECT_FILES)->isEnabled());
    EXPECT_TRUE(v.Button(ID_VESK_BTN_EXIT)->isEnabled());
    for (int id : {ID_VESK_BTN_REMOVE_FILES, ID_VESK_BTN_RECOVER_FILES, ID_VESK_BTN_SAVE_FILES, ID_VESK_BTN_BROWSE})
        EXPECT_FALSE(v.Button(id)->isEnabled()) << id;
    EXPECT_FALSE(v.Destination()->isEnabled());
    EXPECT_FALSE(v.ExtractMedia()->isEnabled());
    EXPECT_TRUE(v.ExtractMedia()->isChecked());
    EXPECT_TRUE(v.Button(ID_VESK_BTN_STOP)->isHidden());
    EXPECT_TRUE(v.FileProgress()->isHidden());
    EXPECT_TRUE(v.TotalProgress()->isHidden());
    EXPECT_EQ(v.Preview()->NoticeCode(), 0);
    EXPECT_EQ(v.Log()->toPlainText(), QStringLiteral("Click Select files to select .odp file(s) to repair...."));
    // Every control carries its id's name, in creation order.
    QStringList names;
    // children() keeps creation order. Layouts and other non-widget children are filtered out. The
    // labels share one name, so it repeats in the list.
    for (QObject* child : v.children())
        if (child->isWidgetType())
            names << child->objectName();
    EXPECT_EQ(names,
              (QStringList{"ID_VESK_LIST_CTRL", "ID_VESK_BTN_SELECT_FILES", "ID_VESK_BTN_REMOVE_FILES",
                           "ID_VESK_BTN_RECOVER_FILES", "ID_VESK_BTN_SAVE_FILES", "ID_VESK_BTN_STOP",
                           "ID_VESK_BTN_EXIT", "IDC_VESK_STATIC", "IDC_VESK_STATIC_PICTURE_CTRL", "ID_VESK_EDIT_CTRL",
                           "ID_VESK_RICH_EDIT_CTRL", "ID_VESK_BROWSE_EDIT_CTRL", "ID_VESK_BTN_BROWSE",
                           "IDC_VESK_STATIC", "ID_CHECK_BTN_EXTRACT_FILE_CONTENT", "IDC_VESK_STATIC", "IDC_VESK_STATIC",
                           "ID_FIRST_PROGRESS_CTRL", "ID_SECOND_PROGRESS_CTRL"}));
}

// All three cases are 1000x700, so h is 350: the list is 770x262 at (10, 113), the destination row
// starts at y 382, and the log starts at 411. The log ends at 630 with no progress rows. With both
// rows it ends at 595, putting the file row at 600 and the total row at 623. With only the total
// row it ends at 610, putting that row at 615.
TEST_F(ViewFixture, ControlsFollowTheFormulas)
{
    struct Case
    {
        int cx, cy;
        bool fileRow, totalRow;
        int logBottom;
    };
    for (const Case& c :
         {Case{1000, 700, false, false, 630}, Case{1000, 700, true, true, 595}, Case{1000, 700, false, true, 610}}) {
        // After the first case, resizing to the same size changes nothing, so these checks rely on
        // ShowProgressRows placing the controls itself.
        m_view->ShowProgressRows(c.fileRow, c.totalRow);
        m_view->resize(c.cx, c.cy);
        const int cx = c.cx, cy = c.cy, h = cy / 2;
        CPellamView& v = *m_view;
        SCOPED_TRACE(testing::Message() << cx << "x" << cy << " rows " << c.fileRow << c.totalRow);
        EXPECT_EQ(v.Button(ID_VESK_BTN_SELECT_FILES)->geometry(), QRect(10, 80, 100, 28));
        EXPECT_EQ(v.Button(ID_VESK_BTN_REMOVE_FILES)->geometry(), QRect(115, 80, 100, 28));
        EXPECT_EQ(v.Button(ID_VESK_BTN_RECOVER_FILES)->geometry(), QRect(220, 80, 100, 28));
        EXPECT_EQ(v.FileList()->geometry(), QRect(10, 113, cx - 230, h - 88));
        EXPECT_EQ(v.Preview()->geometry(), QRect(cx - 210, 113, 200, h - 88));
        EXPECT_EQ(v.Destination()->geometry(), QRect(305, h + 32, cx - 585, 22));
        EXPECT_EQ(v.Button(ID_VESK_BTN_BROWSE)->geometry(), QRect(cx - 275, h + 30, 50, 26));
        EXPECT_EQ(v.Button(ID_VESK_BTN_SAVE_FILES)->geometry(), QRect(cx - 220, h + 30, 70, 26));
        EXPECT_EQ(v.ExtractMedia()->geometry(), QRect(cx - 145, h + 30, 135, 26));
        EXPECT_EQ(v.Log()->geometry(), QRect(10, h + 61, cx - 20, c.logBottom - (h + 61)));
        EXPECT_EQ(v.Button(ID_VESK_BTN_STOP)->geometry(), QRect(cx - 130, cy - 40, 60, 30));
        EXPECT_EQ(v.Button(ID_VESK_BTN_EXIT)->geometry(), QRect(cx - 65, cy - 40, 55, 30));
        EXPECT_EQ(v.Hint()->geometry(), QRect(75, cy - 50, 310, 45));
        if (c.fileRow) {
            EXPECT_EQ(v.FileProgressLabel()->geometry(), QRect(10, c.logBottom + 5, 150, 18));
            EXPECT_EQ(v.FileProgress()->geometry(), QRect(165, c.logBottom + 5, cx - 175, 13));
        }
        if (c.totalRow) {
            // The total row sits 28 pixels below the log when the file row takes the first place,
            // otherwise 5.
            const int y = c.logBottom + (c.fileRow ? 28 : 5);
            EXPECT_EQ(v.TotalProgressLabel()->geometry(), QRect(10, y, 150, 18));
            EXPECT_EQ(v.TotalProgress()->geometry(), QRect(165, y, cx - 175, 13));
        }
    }
    // Narrower than its prompt needs, the edit takes the row below its label at
    // the row's full width; lower than the log's line needs, the list gives up
    // height, down to its header and one row.
    m_view->resize(586, 334);
    // At 586x334 the list's formula height would be 334 / 2 - 88 = 79, and the test expects less
    // than that.
    const QRect list = m_view->FileList()->geometry();
    const QRect edit = m_view->Destination()->geometry();
    const QRect log = m_view->Log()->geometry();
    EXPECT_EQ(edit.x(), 10);
    // 566 is the view's width less the two 10-pixel margins.
    EXPECT_EQ(edit.width(), 566);
    // A QRect's bottom is its last pixel row, so 26 leaves the label's row between the list and
    // the edit.
    EXPECT_GE(edit.top(), list.bottom() + 26) << "below the label's row";
    EXPECT_GT(log.top(), edit.bottom());
    EXPECT_GE(log.height(), QFontMetrics(m_view->Log()->document()->defaultFont()).lineSpacing());
    EXPECT_GE(list.height(), m_view->FileList()->verticalHeader()->defaultSectionSize());
    EXPECT_LT(list.height(), 334 / 2 - 88) << "the list gave up height";
}

TEST_F(ViewFixture, BodyIsYellowAndLabelsHaveNoBoxes)
{
    const QImage shot = m_view->grab().toImage();
    const QColor body(252, 230, 154);
    // Between the buttons and beside the labels.
    EXPECT_EQ(shot.pixelColor(500, 90), body);
    // This is the first label findChildren returns, taken without checking that there is one.
    const QRect label = m_view->findChildren<QLabel*>()[0]->geometry();
    EXPECT_EQ(shot.pixelColor(label.right() - 1, label.top() + 1), body);
    const QRect check = m_view->ExtractMedia()->geometry();
    // These points lie just inside the control's frame, where a drawn box would show instead of
    // the body colour.
    EXPECT_EQ(shot.pixelColor(check.right() - 2, check.top() + 1), body);
    // The banner is drawn at the top.
    EXPECT_NE(shot.pixelColor(20, 20), body);
}

TEST_F(ViewFixture, TextsFitTheirFixedPlaces)
{
    // The destination label's whole text in its 290 pixels.
    const auto* label = m_view->findChild<QLabel*>("IDC_VESK_STATIC");
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->text(), "Please select location to save repaired file(s):");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    EXPECT_TRUE(label->font().bold());
    // Picture, gap and text of every command button inside its one-pixel frame.
    for (QPushButton* button : m_view->findChildren<QPushButton*>()) {
        if (button->text().isEmpty())
            continue;
        // The icon's width, a 4-pixel gap and the text's advance must fit within the width less
        // one pixel of frame on each side. Buttons without text are skipped.
        const int content =
            button->iconSize().width() + 4 + QFontMetrics(button->font()).horizontalAdvance(button->text());
        EXPECT_LE(content, button->width() - 2) << button->text().toStdString();
    }
}

// A view font taller than the labels' 18 pixels makes them taller, never cut;
// they take the view's font also when it changes after they were made.
TEST_F(ViewFixture, ProgressLabelsGrowWithTheViewsFont)
{
    QFont large = m_view->font();
    large.setPixelSize(19);
    // The font is set before the rows are shown, so the labels are laid out with the 19-pixel font
    // from the start.
    m_view->setFont(large);
    m_view->ShowProgressRows(true, true);
    const QFontMetrics metrics(large);
    ASSERT_GT(metrics.height(), 18);
    for (QLabel* label : {m_view->FileProgressLabel(), m_view->TotalProgressLabel()}) {
        EXPECT_EQ(label->font(), large);
        EXPECT_GE(label->height(), metrics.height()) << label->text().toStdString();
    }
}

TEST_F(ViewFixture, StartHintHasItsBoldRanges)
{
    // Each "_" stands for a character that is not bold, so the visible letters are exactly the
    // bold runs: "Select files", ".odp", "Repair files " and "odp ".
    EXPECT_EQ(BoldCharacters(m_view->Hint()),
              QStringLiteral("______Select files___________.odp__________________________Repair files "
                             "___________________________odp ________"));
}

TEST_F(ViewFixture, MouseOverControlSendsItsText)
{
    // Every StatusText emission is recorded, and last() is the most recent.
    QSignalSpy spy(m_view.get(), &CPellamView::StatusText);
    auto moveOver = [](QWidget* widget) {
        // The synthetic move at (5, 5) is sent straight to the widget, so no real cursor movement
        // is needed.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         Qt::NoButton, {});
        QApplication::sendEvent(widget, &move);
    };
    moveOver(m_view->Button(ID_VESK_BTN_RECOVER_FILES));
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("Repair files"));
    // The log takes mouse events on its viewport, not on the edit itself.
    moveOver(m_view->Log()->viewport());
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("Click Select files to select .odp file(s) to repair...."));
    // The destination edit's prompt is not its text.
    moveOver(m_view->Destination());
    // While the edit shows its grey prompt, the status text it sends is empty.
    EXPECT_EQ(spy.last().at(0).toString(), QString());
}

} // namespace
