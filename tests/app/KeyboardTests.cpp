// The window by keyboard alone: Tab through every control in reading order
// (the file list does not keep it), a key for every command of the menus with
// unique mnemonics, Extract Media by menu and key, and OK as the About box's
// default with the focus.
#include "FrameFixture.h"

#include "app/CAboutDlg.h"
#include "app/FrameCommands.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace {

// The focus after each Tab, starting on the given control, until it comes back.
std::vector<QWidget*> TabCycle(QWidget* start)
{
    std::vector<QWidget*> cycle{start};
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == start || now == nullptr)
            break;
        cycle.push_back(now);
    }
    return cycle;
}

TEST_F(FrameFixture, TabVisitsEveryControlInReadingOrderAndLeavesTheList)
{
    Repair(); // two rows, and the destination row enabled
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    CPellamView& view = View();
    ASSERT_EQ(view.FileList()->rowCount(), 2);
    const std::vector<QWidget*> expected{view.Button(ID_VESK_BTN_SELECT_FILES),
                                         view.Button(ID_VESK_BTN_REMOVE_FILES),
                                         view.Button(ID_VESK_BTN_RECOVER_FILES),
                                         view.FileList(),
                                         view.Destination(),
                                         view.Button(ID_VESK_BTN_BROWSE),
                                         view.Button(ID_VESK_BTN_SAVE_FILES),
                                         view.ExtractMedia(),
                                         view.Log(),
                                         view.Hint(),
                                         view.Button(ID_VESK_BTN_EXIT)};
    const std::vector<QWidget*> cycle = TabCycle(expected.front());
    QStringList names;
    for (QWidget* widget : cycle)
        names << widget->objectName();
    EXPECT_EQ(cycle, expected) << names.join(QLatin1String(", ")).toStdString();
    // Back-Tab from the list goes to Repair, not to another row.
    view.FileList()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.FileList(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), view.Button(ID_VESK_BTN_RECOVER_FILES));
}

TEST_F(FrameFixture, EveryMenuItemHasAMnemonicOfItsOwn)
{
    for (QAction* popup : m_frame->menuBar()->actions()) {
        SCOPED_TRACE(popup->text().toStdString());
        QSet<QChar> seen;
        for (QAction* item : popup->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const QString text = item->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            ASSERT_TRUE(amp >= 0 && amp + 1 < text.size()) << text.toStdString();
            const QChar key = text[amp + 1].toLower();
            EXPECT_FALSE(seen.contains(key)) << text.toStdString();
            seen.insert(key);
        }
    }
}

TEST_F(FrameFixture, ExtractMediaByItsMenuItemAndByCtrlM)
{
    QAction* item = m_frame->Action(ID_FILE_EXTRACT_MEDIA);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "&Extract Media..");
    Repair(); // the check box is usable once files are repaired
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    QCheckBox* box = View().ExtractMedia();
    ASSERT_TRUE(box->isEnabled());
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isChecked());

    View().Log()->setFocus();
    QTest::keyClick(m_frame.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(item->isChecked()); // the item mirrors the box
    item->trigger();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(item->isChecked());
    // The key also works from the destination edit.
    View().Destination()->setFocus();
    QTest::keyClick(View().Destination(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(box->isChecked());
}

TEST(AboutDlgKeyboard, OpensWithTheFocusOnOkAndEnterClosesIt)
{
    CAboutDlg dlg;
    QTimer::singleShot(0, &dlg, [&dlg] {
        EXPECT_EQ(dlg.focusWidget(), dlg.OkButton());
        EXPECT_TRUE(dlg.OkButton()->isDefault());
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    });
    QTimer::singleShot(3000, &dlg, &QDialog::reject); // never hangs
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
}

} // namespace
