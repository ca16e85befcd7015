// Smaller finishes of the window: the status pane keeps the product name while
// the pointer is over a dialog of the view, the list's one column spans the list
// so long paths end in an ellipsis where it ends, and a message box is wide
// enough for its whole caption.
#include "FrameFixture.h"
#include "ViewFixture.h"

#include "app/ViewIds.h"
#include "msgbox/CPPMessageBoxTemplate.h"
#include "msgbox/RichMessageBox.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {

void MoveOver(QWidget* widget)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), widget->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST_F(FrameFixture, StatusPaneKeepsTheProductNameUntilThePointerIsOverAControl)
{
    QLabel* pane = m_frame->StatusPane();
    const QString before = pane->text(); // the product name, or a prompt the pointer left there
    // The file dialog the program opens at start belongs to the view.
    QDialog dialog(&View());
    auto* button = new QPushButton(QStringLiteral("Cancel"), &dialog);
    dialog.show();
    MoveOver(&dialog);
    MoveOver(button);
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(pane->text(), before);
    MoveOver(View().Button(ID_VESK_BTN_SELECT_FILES));
    EXPECT_EQ(pane->text(), "Select files");
}

TEST_F(ViewFixture, TheListsColumnSpansTheListAndElidesLongPaths)
{
    const QString longPath = Input("harbour-talk-cut-60.odp").replace("/in/", "/" + QString(300, 'x') + "/in/");
    m_view->AcceptSelection({longPath});
    QHeaderView* header = List().horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), List().viewport()->width()) << "nothing beyond the column";
    EXPECT_EQ(List().textElideMode(), Qt::ElideMiddle);
    EXPECT_GT(List().fontMetrics().horizontalAdvance(longPath), header->sectionSize(0));
    m_view->resize(1400, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0), List().viewport()->width());
}

TEST(MessageBoxCaption, TheBoxIsWideEnoughForItsWholeCaption)
{
    const PreparedMessageBox prepared =
        PrepareMessageBox(AppMessageBoxParams(nullptr, QStringLiteral("OK."), 0x40), false);
    ASSERT_FALSE(prepared.m_answer.has_value());
    CPPMessageBoxTemplate box(prepared.m_params);
    EXPECT_EQ(box.windowTitle(), "Tavrel Deckmend");
    QFont title = box.font();
    title.setBold(true);
    // The caption whole, beside a title bar's icon and three buttons.
    EXPECT_GE(box.width(), QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 100);
}

} // namespace
