// The main frame: its menu, toolbar and status bar, the commands and their
// enabling, the keys, the close path, help and web pages, size and looks.
#include "FrameFixture.h"

#include "app/CAboutDlg.h"
#include "app/CPellamDoc.h"
#include "app/FrameCommands.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <map>

namespace {

// Presses key with Ctrl on the focused control of the active frame, as a user does.
void PressCtrl(CMainFrame& frame, Qt::Key key)
{
    // Keys only reach a focus widget while its window is active, so the frame is activated and
    // awaited before the key is sent.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // When nothing has focus, the key goes to the frame itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &frame;
    QTest::keyClick(target, key, Qt::ControlModifier);
}

// Closes the next modal window with reject() and reports its title and kind.
struct ModalCatcher
{
    // The timer fires from whichever event loop is running, including a modal dialog's nested
    // loop, so it catches windows opened by a blocking call.
    QTimer m_poll;
    QString m_title;
    bool m_wasFileDialog = false;
    bool m_seen = false;

    ModalCatcher()
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal)
                return;
            m_poll.stop();
            m_seen = true;
            m_title = modal->windowTitle();
            m_wasFileDialog = qobject_cast<QFileDialog*>(modal) != nullptr;
            // reject() closes the window as Cancel, which lets the call that opened it return.
            modal->reject();
        });
        m_poll.start();
    }
};

// Collects the enabled state of the nine command ids the enabling tests compare. Action(id) must
// exist for every one of them.
std::map<int, bool> Enabling(const CMainFrame& frame)
{
    std::map<int, bool> states;
    for (int id : {32773, 32774, 32775, 32802, 32804, 57665, 32785, 32788, 32805})
        states[id] = frame.Action(id)->isEnabled();
    return states;
}

} // namespace

TEST_F(FrameFixture, MenuAndToolbarCarryTheStringTable)
{
    const QList<QAction*> popups = m_frame->menuBar()->actions();
    // The menu bar carries only two popups, File and Help.
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[0]->text(), "&File");
    EXPECT_EQ(popups[1]->text(), "&Help");
    QStringList file;
    for (QAction* item : popups[0]->menu()->actions())
        file << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(file, (QStringList{"&Select File(s)", "-", "Re&move File(s)", "&Repair File(s)", "-", "&Browse folder",
                                 "Sa&ve file(s)", "&Extract Media..", "-", "E&xit"}));
    // The keys of the accelerator table are shown beside the items and named to
    // assistive technology apart from the item's name.
    const std::map<int, QString> keys{{32773, "Ctrl+N"}, {32804, "Ctrl+S"}, {32806, "Ctrl+M"}};
    for (const auto& [id, key] : keys) {
        EXPECT_EQ(m_frame->Action(id)->shortcut().toString(), key) << id;
        // The menu's accessible children are searched for the one whose name is the item text
        // without its mnemonic ampersand. Its accelerator text must be the same key string the
        // action holds.
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(popups[0]->menu());
        ASSERT_NE(item, nullptr);
        bool named = false;
        for (int i = 0; i < item->childCount(); ++i) {
            QAccessibleInterface* child = item->child(i);
            if (child->text(QAccessible::Name) == m_frame->Action(id)->text().remove('&')) {
                named = true;
                EXPECT_EQ(child->text(QAccessible::Accelerator), key);
            }
        }
        EXPECT_TRUE(named) << id;
    }
    QStringList help;
    for (QAction* item : popups[1]->menu()->actions())
        help << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(help, (QStringList{"&About Tavrel Deckmend", "-", "Software &Help", "&Visit Software WebPage"}));

    // Prompt, then tooltip; a string without a tooltip part serves as both.
    EXPECT_EQ(m_frame->Action(32773)->statusTip(), "Select corrupt .odp file(s)to repair");
    EXPECT_EQ(m_frame->Action(32773)->toolTip(), "Select file(s)");
    EXPECT_EQ(m_frame->Action(57665)->statusTip(), "Quit the application; prompts to save documents");
    EXPECT_EQ(m_frame->Action(32805)->statusTip(), "Visit Software WebPage");
    EXPECT_EQ(m_frame->Action(32805)->toolTip(), "Visit Software WebPage");
    // Browse has a status tip but no key.
    EXPECT_TRUE(m_frame->Action(32802)->shortcut().isEmpty());

    QToolBar* bar = m_frame->ToolBar();
    EXPECT_EQ(bar->windowTitle(), "Standard");
    EXPECT_FALSE(bar->isMovable());
    QList<int> ids;
    for (QAction* action : bar->actions()) {
        // Each toolbar action carries its command id in kCommandIdProperty, which lets the button
        // order be compared as ids.
        ids << action->property(kCommandIdProperty).toInt();
        EXPECT_FALSE(action->icon().isNull());
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->height(), 48);
        // Never focused, so the keys its command shows never compete with the frame's.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(ids, (QList<int>{32773, 32774, 32775, 32802, 32804, 32788, 32785}));
}

TEST_F(FrameFixture, CommandsFollowTheViewsThreeFlags)
{
    using States = std::map<int, bool>;
    // These four commands stay enabled whatever the view's flags are.
    const States always{{57665, true}, {32785, true}, {32788, true}, {32805, true}};
    auto expect = [&](bool select, bool repair, bool save) {
        States states = always;
        // The repair flag drives Remove and Repair (32774, 32775), and the save flag drives Browse
        // and Save (32802, 32804). Select is expected enabled at every step here.
        states.insert({{32773, select}, {32774, repair}, {32775, repair}, {32802, save}, {32804, save}});
        return states;
    };
    m_frame->UpdateCommandUi();
    EXPECT_EQ(Enabling(*m_frame), expect(true, false, false)) << "at start";

    View().AcceptSelection({Input("harbour-talk-cut-60.odp")});
    m_frame->UpdateCommandUi();
    EXPECT_EQ(Enabling(*m_frame), expect(true, true, false)) << "with a listed file";

    Repair();
    EXPECT_EQ(Enabling(*m_frame), expect(true, true, true)) << "after a repair";
    EXPECT_EQ(View().FileList()->RowImage(0), 1);

    // Remove through the menu's command reaches the view.
    View().FileList()->selectRow(0);
    // An answer is queued in case Remove asks something. 6 is the answer the close test names Yes.
    m_boxes.QueueAnswer(6);
    m_frame->Action(32774)->trigger(); // posted: it may open a box
    // The command is posted, so the row disappears only once the event loop runs, which is why the
    // test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return View().FileList()->rowCount() == 1; }, 5000));
}

TEST_F(FrameFixture, MenuItemsFollowTheFlagsOnTheirOwn)
{
    // No explicit update: the frame's timer brings the items along.
    View().AcceptSelection({Input("harbour-talk-cut-60.odp")});
    // Waits up to 2 seconds for the frame's timer to apply the new flags.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_frame->Action(32775)->isEnabled(); }, 2000));
}

// The keys do what the File menu shows: Ctrl+N (and Ctrl+O, as in every
// program) opens the file dialog, Ctrl+S saves; Remove and Repair show no key,
// as none is theirs.
TEST_F(FrameFixture, CtrlOOpensTheFileDialogNotRemove)
{
    EXPECT_TRUE(m_frame->Action(32774)->shortcut().isEmpty());
    EXPECT_TRUE(m_frame->Action(32775)->shortcut().isEmpty());
    View().AcceptSelection({Input("harbour-talk-cut-60.odp"), Input("harbour-talk-no-directory.odp")});
    View().FileList()->selectRow(0);
    // Each key gets a fresh catcher. The dialog is cancelled, so both rows stay, even though row 0
    // is selected and Remove would have taken it.
    for (Qt::Key key : {Qt::Key_O, Qt::Key_N}) {
        ModalCatcher catcher;
        PressCtrl(*m_frame, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.m_seen; }, 30000)) << key;
        EXPECT_TRUE(catcher.m_wasFileDialog);
        EXPECT_EQ(catcher.m_title, "Open");
        EXPECT_EQ(View().FileList()->rowCount(), 2);
    }
    // No box appeared either, which Remove could have shown.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(FrameFixture, CtrlSSavesOnlyOnceSaveIsAllowed)
{
    View().AcceptSelection({Input("harbour-talk-cut-60.odp")});
    // Before any repair, Save is not allowed, so Ctrl+S starts no worker and shows no box.
    PressCtrl(*m_frame, Qt::Key_S);
    EXPECT_FALSE(View().WorkerActive());
    EXPECT_TRUE(m_boxes.Boxes().empty());

    Repair();
    std::filesystem::create_directories(m_temp / "out");
    // The destination is set to an existing empty folder, which the save then writes into.
    View().Destination()->SetWindowText(QString::fromStdString((m_temp / "out").string()));
    PressCtrl(*m_frame, Qt::Key_S);
    // Waits for the saved copy, named with a prefix before the input's name. On a timeout, the
    // last box text is printed to explain the failure.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return std::filesystem::exists(m_temp / "out" / "NOVRAK_harbour-talk-cut-60.odp"); }, 30000))
        << (m_boxes.Boxes().empty() ? std::string() : m_boxes.Boxes().back().m_text.toStdString());
    // The worker must stop before TearDown destroys the frame.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !View().WorkerActive(); }, 30000));
}

TEST_F(FrameFixture, ClosePathFromEveryRoute)
{
    struct Case
    {
        const char* m_name;
        bool m_jobRunning;
        int m_answer;
        bool m_closes;
        QStringList m_texts;
    };
    // While a job is flagged as running, only the stop notice appears and the frame stays open
    // whatever the answer. Otherwise the exit question is asked, 7 keeps the frame and 6 closes
    // it.
    const Case cases[] = {
        {"during a job", true, 6, false, {"Please stop the running process before closing the application."}},
        {"answered No", false, 7, false, {"Do you really want to exit?"}},
        {"answered Yes", false, 6, true, {"Do you really want to exit?"}},
    };
    // The close box and Alt+F4 arrive as a close request; File > Exit and the
    // view's Exit button must take the same path.
    const std::pair<const char*, std::function<void(CMainFrame&)>> routes[] = {
        {"close request", [](CMainFrame& frame) { frame.close(); }},
        {"File > Exit",
         [](CMainFrame& frame) {
             frame.Action(57665)->trigger();
             QCoreApplication::processEvents(); // the item posts its command
         }},
        {"Exit button", [](CMainFrame& frame) { frame.View()->Button(ID_VESK_BTN_EXIT)->click(); }},
    };
    // Every route runs every case on a frame of its own, nine runs in all.
    for (const auto& [route, request] : routes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(route) + ", " + c.m_name);
            std::unique_ptr<CMainFrame> frame = MakeFrame();
            frame->View()->AcceptSelection({Input("harbour-talk-cut-60.odp")});
            // A repair first makes the ImpTmp work area exist, so that a close can be seen to
            // remove it.
            frame->OnCommand(32775);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->WorkerActive(); }, 30000));
            ASSERT_TRUE(std::filesystem::exists(m_temp / "ImpTmp"));
            // The job flag is set directly, without a running worker. It is cleared at the end of
            // each case.
            frame->JobFlag().Flag() = c.m_jobRunning;
            // Only the boxes this case adds are compared, counted from before.
            const size_t before = m_boxes.Boxes().size();
            m_boxes.QueueAnswer(c.m_answer);
            request(*frame);
            const auto boxes = m_boxes.Boxes();
            QStringList texts;
            for (size_t i = before; i < boxes.size(); ++i) {
                texts << boxes[i].m_text;
                // A case that shows the stop notice expects style 0x40 on each box, and a case
                // that asks the question expects 0x24.
                EXPECT_EQ(boxes[i].m_style, c.m_jobRunning ? 0x40u : 0x24u);
            }
            EXPECT_EQ(texts, c.m_texts);
            EXPECT_EQ(frame->isVisible(), !c.m_closes);
            // The work area is removed exactly when the frame closes.
            EXPECT_EQ(std::filesystem::exists(m_temp / "ImpTmp"), !c.m_closes);
            frame->JobFlag().Flag() = false;
        }
    }
}

TEST_F(FrameFixture, ClosingAMinimisedWindowRestoresItFirst)
{
    // Closing a minimised frame first restores it, maximised, and then asks the question. The
    // queued 7 keeps it open, with one box shown.
    m_frame->showMinimized();
    m_boxes.QueueAnswer(7);
    m_frame->close();
    EXPECT_FALSE(m_frame->isMinimized());
    EXPECT_TRUE(m_frame->windowState() & Qt::WindowMaximized);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(FrameFixture, HelpIsTheGuideBesideTheExecutable)
{
    // A folder carrying the executable's own name keeps it.
    EXPECT_EQ(CMainFrame::HelpPathFor("/opt/deckmend/deckmend"), "/opt/deckmend/Tavrel for Deckmend.html");
    // Only the file name part of the executable's path is replaced by the guide's name.
    EXPECT_EQ(CMainFrame::HelpPathFor("/usr/bin/deckmend"), "/usr/bin/Tavrel for Deckmend.html");

    const std::filesystem::path folder = m_temp / "deckmend";
    std::filesystem::create_directories(folder);
    // The executable is placed in a folder of its own, and the guide is looked for beside it.
    m_frame->SetExecutablePath(QString::fromStdString((folder / "deckmend").string()));
    m_frame->Action(32788)->trigger();
    QCoreApplication::processEvents(); // the item posts its command
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].m_text, "Tavrel Deckmend help file not found, please re-install the software. ");
    EXPECT_EQ(m_boxes.Boxes()[0].m_style, 0x40u);
    // With no guide present, a box is shown and nothing is opened.
    EXPECT_TRUE(m_opened.isEmpty());

    WriteFileBytes(folder / "Tavrel for Deckmend.html", "<html></html>");
    m_frame->Action(32788)->trigger();
    QCoreApplication::processEvents(); // the item posts its command
    // Once the guide exists, its full path reaches the opener and no further box appears.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_opened, QStringList{QString::fromStdString((folder / "Tavrel for Deckmend.html").string())});
}

TEST_F(FrameFixture, WebPageAndLogoOpenTheMakersAddresses)
{
    // The result is checked right after trigger, with no event processing, so this command reaches
    // the opener directly.
    m_frame->Action(32805)->trigger();
    EXPECT_EQ(m_opened, QStringList{"https://tavrel.example.org/deckmend/"});
    EXPECT_TRUE(CMainFrame::ProductPage().startsWith(CAboutDlg::kMakerSite));

    QLabel* logo = m_frame->Logo();
    EXPECT_EQ(logo->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(logo->cursor().hotSpot(), QPoint(12, 1));
    // Another text is set first, so the hover can be seen to put the product name back.
    m_frame->StatusPane()->setText("something else");
    QTest::mouseMove(logo, QPoint(100, 20));
    // A move event is also sent straight to the logo, so the pane update does not depend on the
    // earlier simulated move reaching it.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 20), logo->mapToGlobal(QPointF(100, 20)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(logo, &move);
    EXPECT_EQ(m_frame->StatusPane()->text(), "Tavrel Deckmend");
    QTest::mouseClick(logo, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(m_opened.last(), "https://tavrel.example.org/");
    // One open came from the web page command and one from the logo click.
    EXPECT_EQ(m_opened.size(), 2);
}

// At the least size the row is too short for the whole logo: see the least-size test.
TEST_F(FrameFixture, LogoSitsAtTheRightOfTheToolbarRowOnEveryResize)
{
    for (QSize size : {QSize(1000, 700), QSize(800, 450), QSize(1280, 900)}) {
        m_frame->resize(size);
        QApplication::processEvents();
        // The logo is 245 by 50 at y 28, with its left edge 250 pixels from the right. At a width
        // of 1000, for example, it spans x 750 to 994.
        EXPECT_EQ(m_frame->Logo()->geometry(), QRect(m_frame->width() - 250, 28, 245, 50)) << size.width();
    }
    EXPECT_FALSE(m_frame->Logo()->pixmap().isNull());
}

TEST_F(FrameFixture, WindowCannotBeSmallerThanTheMinimum)
{
    m_frame->resize(100, 100);
    QApplication::processEvents();
    // Each dimension is raised to the minimum on its own, so 640 by 800 becomes 650 by 800.
    EXPECT_EQ(m_frame->size(), QSize(650, 450));
    m_frame->resize(640, 800);
    EXPECT_EQ(m_frame->size(), QSize(650, 800));
}

TEST_F(FrameFixture, StatusBarPaneZeroAndLocks)
{
    QLabel* pane = m_frame->StatusPane();
    EXPECT_EQ(pane->text(), "Tavrel Deckmend");
    EXPECT_EQ(pane->width(), 500);
    EXPECT_EQ(m_frame->windowTitle(), "Tavrel Deckmend - v1.0");

    QStatusTipEvent tip(m_frame->Action(32775)->statusTip());
    // A status tip event sent to the frame puts its text into pane 0.
    QApplication::sendEvent(m_frame.get(), &tip);
    EXPECT_EQ(pane->text(), "Repair corrupt .odp file(s)");
    EXPECT_TRUE(pane->isVisible());
    // A prompt reaching the frame from a hovered toolbar button.
    QTest::mouseMove(m_frame->ToolBar()->widgetForAction(m_frame->Action(32802)));
    QStatusTipEvent browse(m_frame->Action(32802)->statusTip());
    // Hover over a toolbar button sends its tip, and the event is delivered from that button here.
    QApplication::sendEvent(m_frame->ToolBar()->widgetForAction(m_frame->Action(32802)), &browse);
    EXPECT_EQ(pane->text(), "Browse destination path to save the repaired .odp file(s)");

    // The view's control under the mouse reaches pane 0.
    emit View().StatusText("Select files");
    EXPECT_EQ(pane->text(), "Select files");

    LockStates states;
    // The source replaces reading the keyboard. Indicators change only when UpdateLockIndicators
    // runs, and with all flags false they show nothing.
    m_frame->SetLockStateSource([&] { return states; });
    EXPECT_EQ(m_frame->LockIndicator(0)->text(), "");
    // The first and third flags set show CAP on indicator 0 and SCRL on indicator 2, while
    // indicator 1 stays empty.
    states = {true, false, true};
    m_frame->UpdateLockIndicators();
    EXPECT_EQ(m_frame->LockIndicator(0)->text(), "CAP");
    EXPECT_EQ(m_frame->LockIndicator(1)->text(), "");
    EXPECT_EQ(m_frame->LockIndicator(2)->text(), "SCRL");
}

TEST_F(FrameFixture, LooksAreStoredAndRestored)
{
    // Because SetUp removed the stored look, a new frame starts at 215 with the Fusion style.
    EXPECT_EQ(m_frame->Look(), 215);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    std::map<int, QColor> windows;
    for (int id = 210; id <= 218; ++id) {
        m_frame->ApplyLook(id);
        // Each of the nine looks stores its id under ApplicationLook as soon as it is applied.
        EXPECT_EQ(QSettings().value("ApplicationLook").toInt(), id);
        windows[id] = QApplication::palette().color(QPalette::Window);
    }
    // Every look is a look of its own.
    for (int a = 210; a <= 218; ++a)
        for (int b = a + 1; b <= 218; ++b)
            EXPECT_NE(windows[a], windows[b]) << a << " " << b;
    // The black look is dark, the blue one blue.
    EXPECT_LT(windows[216].lightness(), 110);
    EXPECT_GT(windows[215].blue(), windows[215].red());

    m_frame->ApplyLook(216);
    m_frame.reset();
    // The new frame reads look 216 back from the settings in the test folder and applies its
    // palette again.
    m_frame = MakeFrame();
    EXPECT_EQ(m_frame->Look(), 216);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), windows[216]);
}

// The two progress labels write in the view's own font, whole, whatever the look.
TEST_F(FrameFixture, ProgressLabelsAreWholeInTheViewsFontInEveryLook)
{
    CPellamView& view = View();
    // Both progress rows are shown so that their labels get sizes.
    view.ShowProgressRows(true, true);
    for (int id = 210; id <= 218; ++id) {
        m_frame->ApplyLook(id);
        // Processing events lets the layout follow the new style before any sizes are read.
        QApplication::processEvents();
        for (QLabel* label : {view.FileProgressLabel(), view.TotalProgressLabel()}) {
            SCOPED_TRACE(testing::Message() << "look " << id << " " << label->text().toStdString());
            EXPECT_EQ(label->font(), view.font());
            const QFontMetrics metrics(label->font());
            EXPECT_GE(label->height(), metrics.height());
            // The label must hold its whole text on one line, with no clipping in width or height.
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
        }
    }
}
