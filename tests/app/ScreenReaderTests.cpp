// The window through a screen reader's eyes, read and driven only through Qt's
// accessibility interfaces (what the AT-SPI bridge calls): a row selected by the
// table previews it, a destination typed by the editable-text interface is the
// one saved, presses that open a box return at once, the progress bars speak
// their estimate, every object has a role and every control a name, the preview
// is a picture or its notice, and no command runs under a modal box or a job.
#include "FrameFixture.h"

#include "app/CEstProgressCtrl.h"
#include "app/CPictureBox.h"
#include "app/FrameCommands.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <set>
#include <vector>

namespace {

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString NameOf(QObject* object)
{
    QAccessibleInterface* iface = Accessible(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// What a screen reader's press does: the object's press action.
void Press(QObject* object)
{
    QAccessibleInterface* iface = Accessible(object);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QToolButton* ToolbarButton(CMainFrame& frame, int id)
{
    return qobject_cast<QToolButton*>(frame.ToolBar()->widgetForAction(frame.Action(id)));
}

// Runs inside the next modal window's event loop, then rejects it.
struct WhileModal
{
    QTimer m_poll;
    bool m_seen = false;
    QString m_kind;

    explicit WhileModal(std::function<void(QDialog*)> work = {})
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this, work] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal)
                return;
            m_poll.stop();
            m_seen = true;
            m_kind = modal->inherits("QFileDialog") ? QStringLiteral("QFileDialog")
                                                    : QString::fromLatin1(modal->metaObject()->className());
            if (work)
                work(modal);
            modal->reject();
        });
        m_poll.start();
    }
};

TEST_F(FrameFixture, SelectingARowThroughTheTablePreviewsIt)
{
    Repair();
    CVeskListCtrl* list = View().FileList();
    QSignalSpy notices(list, &CVeskListCtrl::ListItemSelect);
    QAccessibleInterface* table = Accessible(list);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);

    // The table's row selection (AT-SPI Table.AddRowSelection).
    View().ShowPreview(QString(), kPreviewSelectFile);
    EXPECT_TRUE(table->tableInterface()->selectRow(1));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(View().Preview()->Picture().isNull());
    EXPECT_EQ(NameOf(View().Preview()), "thumbnail.png");

    // Deselecting previews nothing.
    EXPECT_TRUE(table->tableInterface()->unselectRow(1));
    list->clearSelection();
    EXPECT_EQ(notices.count(), 1);

    // A cell's toggle action (what a reader's "select" does on a row).
    View().ShowPreview(QString(), kPreviewSelectFile);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->actionInterface(), nullptr);
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(1).at(0).toInt(), 0);
    EXPECT_FALSE(View().Preview()->Picture().isNull());

    // A click still previews once, not once more for its selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1, 0)).center());
    EXPECT_EQ(notices.count(), 3);
}

TEST_F(FrameFixture, DestinationSetThroughEditableTextIsWhatSaveUses)
{
    const std::pair<const char*, std::function<void(QAccessibleInterface*, const QString&)>> ways[] = {
        {"insert",
         [](QAccessibleInterface* edit, const QString& text) { edit->editableTextInterface()->insertText(0, text); }},
        {"replace", [](QAccessibleInterface* edit,
                       const QString& text) { edit->editableTextInterface()->replaceText(0, 0, text); }},
        {"set value", [](QAccessibleInterface* edit, const QString& text) { edit->setText(QAccessible::Value, text); }},
    };
    for (const auto& [way, put] : ways) {
        SCOPED_TRACE(way);
        m_frame = MakeFrame();
        Repair();
        const std::filesystem::path out = m_temp / (std::string("out-") + way);
        std::filesystem::create_directories(out);
        const QString path = QString::fromStdString(out.string());
        QAccessibleInterface* edit = Accessible(View().Destination());
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(edit->editableTextInterface(), nullptr);
        ASSERT_TRUE(View().Destination()->IsPrompting());
        put(edit, path);
        EXPECT_EQ(edit->text(QAccessible::Value), path);
        EXPECT_FALSE(View().Destination()->IsPrompting());
        EXPECT_EQ(View().Destination()->WindowText(), path);

        const size_t before = m_boxes.Boxes().size();
        Press(View().Button(ID_VESK_BTN_SAVE_FILES));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return std::filesystem::exists(out / "NOVRAK_harbour-talk-cut-60.odp"); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !View().WorkerActive(); }, 30000));
        for (size_t i = before; i < m_boxes.Boxes().size(); ++i)
            EXPECT_NE(m_boxes.Boxes()[i].m_text, "Please select a valid folder path.");
    }
}

TEST_F(FrameFixture, PressesThatOpenABoxReturnBeforeItOpens)
{
    Repair(); // Browse is usable
    struct Case
    {
        const char* m_name;
        std::function<QObject*()> m_target;
        const char* m_kind;
    };
    const Case cases[] = {
        {"toolbar About", [this] { return ToolbarButton(*m_frame, ID_HELP_ABOUT_BOX); }, "CAboutDlg"},
        {"toolbar Select", [this] { return ToolbarButton(*m_frame, ID_FILE_SELECT_FILES); }, "QFileDialog"},
        {"toolbar Browse", [this] { return ToolbarButton(*m_frame, ID_FILE_BROWSE_FOLDER); }, "QFileDialog"},
        {"view Select files", [this] { return View().Button(ID_VESK_BTN_SELECT_FILES); }, "QFileDialog"},
        {"view browse", [this] { return View().Button(ID_VESK_BTN_BROWSE); }, "QFileDialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        bool pressReturned = false;
        bool openedAfterReturn = false;
        WhileModal modal([&](QDialog*) { openedAfterReturn = pressReturned; });
        QObject* target = c.m_target();
        ASSERT_NE(target, nullptr);
        Press(target);
        pressReturned = true;
        EXPECT_FALSE(modal.m_seen) << "the box opened inside the press";
        EXPECT_TRUE(QTest::qWaitFor([&] { return modal.m_seen; }, 10000));
        EXPECT_TRUE(openedAfterReturn);
        EXPECT_EQ(modal.m_kind, c.m_kind);
    }
    // A menu item posts its command the same way.
    bool returned = false;
    bool after = false;
    WhileModal modal([&](QDialog*) { after = returned; });
    m_frame->Action(ID_HELP_ABOUT_BOX)->trigger();
    returned = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return modal.m_seen; }, 10000));
    EXPECT_TRUE(after);
}

TEST(EstimatingProgressSpeech, TheBarSaysItsPercentAndCompletionTime)
{
    CEstProgressCtrl bar;
    QDateTime now(QDate(2026, 3, 2), QTime(10, 0, 0));
    bar.SetClock([&now] { return now; });
    bar.resize(300, 20);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QAccessibleInterface* iface = Accessible(&bar);
    ASSERT_NE(iface, nullptr);
    auto spoken = [&](int position) {
        bar.setValue(position);
        bar.repaint();
        return iface->text(QAccessible::Description);
    };
    auto at = [](int h, int m, int s = 0) { return QLocale().toString(QTime(h, m, s), QLocale::ShortFormat); };

    bar.setRange(0, 4);
    bar.RestartEstimate();
    EXPECT_EQ(spoken(0), "0 % complete");
    EXPECT_EQ(spoken(1), "25 % complete, done at " + at(10, 0)); // no time has passed yet
    now = now.addSecs(30);
    EXPECT_EQ(spoken(2), "50 % complete, done at " + at(10, 1));
    EXPECT_TRUE(bar.text().startsWith("50.00% complete. Estimated completion: ")); // the bar's own caption
    bar.setRange(0, 3);
    EXPECT_EQ(spoken(2), "66 % complete, done at " + at(10, 0, 45)); // rounded down, never 100 early
    EXPECT_EQ(spoken(3), "100 % complete, done at " + at(10, 0, 30));
    bar.RestartEstimate();
    EXPECT_EQ(iface->text(QAccessible::Description), "0 % complete");
    // The raw values stay for readers that read numbers.
    ASSERT_NE(iface->valueInterface(), nullptr);
    EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), 3);
}

// What a reader would stumble on below iface: an object with no role it knows
// (a grip reaches the bridge as "unknown"), or a control without a name. Cells
// may be empty when the dialog's own data is (the size of a folder).
QStringList ReaderFaults(QAccessibleInterface* root, bool emptyCellsAllowed)
{
    static const std::set<QAccessible::Role> controls{
        QAccessible::PushButton,  QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::EditableText,
        QAccessible::ProgressBar, QAccessible::Table,        QAccessible::Cell,        QAccessible::ToolBar,
        QAccessible::StatusBar,   QAccessible::MenuBar,      QAccessible::Graphic,     QAccessible::ButtonMenu,
        QAccessible::MenuItem,    QAccessible::ColumnHeader, QAccessible::Grouping,    QAccessible::ScrollBar,
        QAccessible::Slider,      QAccessible::Link,         QAccessible::Window,      QAccessible::StaticText,
        QAccessible::ComboBox,    QAccessible::List,         QAccessible::Tree,        QAccessible::PopupMenu};
    QStringList faults;
    std::function<void(QAccessibleInterface*, const QString&)> walk = [&](QAccessibleInterface* iface,
                                                                          const QString& path) {
        if (!iface || !iface->isValid())
            return;
        const QString name = iface->text(QAccessible::Name);
        const QString here = path + "/" + (name.isEmpty() ? QString::number(iface->role(), 16) : name);
        if (iface->role() == QAccessible::NoRole || iface->role() == QAccessible::Grip)
            faults << here + ": no role a reader knows";
        const bool mayBeEmpty =
            emptyCellsAllowed && (iface->role() == QAccessible::Cell || iface->role() == QAccessible::ListItem);
        if (controls.count(iface->role()) && name.trimmed().isEmpty() && !mayBeEmpty)
            faults << here + ": no name (role 0x" + QString::number(iface->role(), 16) + ", " +
                          (iface->object() ? iface->object()->metaObject()->className() : "") + ")";
        for (int i = 0; i < iface->childCount() && i < 60; ++i)
            walk(iface->child(i), here);
    };
    walk(root, QString());
    return faults;
}

// Every object a reader meets has a role and every control a name, the hidden
// ones included (a reader lists them too): in the frame and in the Open dialog.
TEST_F(FrameFixture, EveryObjectHasARoleAndEveryControlAName)
{
    Repair(); // rows, and the destination row enabled
    View().ShowProgressRows(true, true);
    const QStringList faults = ReaderFaults(Accessible(m_frame.get()), false);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // The names a reader announces for the frame's parts.
    EXPECT_EQ(NameOf(&View()), "Main view");
    EXPECT_EQ(NameOf(m_frame->statusBar()), "Status Bar");
    EXPECT_EQ(NameOf(m_frame->ToolBar()), "Standard");

    QStringList dialogFaults{"not seen"};
    WhileModal open([&](QDialog* dialog) { dialogFaults = ReaderFaults(Accessible(dialog), true); });
    m_frame->OnCommand(ID_FILE_SELECT_FILES);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.m_seen; }, 10000));
    EXPECT_TRUE(dialogFaults.isEmpty()) << dialogFaults.join("\n").toStdString();
}

// A window that is gone takes its interfaces with it: one left behind would be
// handed to the next widget made at the same address, and a reader asking it
// anything would reach a widget that no longer exists.
TEST_F(FrameFixture, AFrameThatIsGoneLeavesNoInterfaceBehind)
{
    Repair();
    std::vector<QAccessible::Id> ids;
    const std::vector<QObject*> parts{m_frame.get(), &View(), View().FileList(), View().Log()};
    for (QObject* object : parts)
        ids.push_back(QAccessible::uniqueId(Accessible(object)));
    m_frame.reset();
    for (const QAccessible::Id id : ids)
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << id;
}

TEST_F(FrameFixture, ThePreviewIsAPictureOrItsNotice)
{
    Repair();
    QAccessibleInterface* preview = Accessible(View().Preview());
    ASSERT_NE(preview, nullptr);
    View().OnListItemSelect(0);
    EXPECT_EQ(preview->role(), QAccessible::Graphic);
    EXPECT_EQ(preview->text(QAccessible::Name), "thumbnail.png");
    View().ShowPreview(QString(), kPreviewSelectFile);
    EXPECT_EQ(preview->role(), QAccessible::StaticText);
    EXPECT_EQ(preview->text(QAccessible::Name), CPictureBox::NoticeText(kPreviewSelectFile).simplified());
    View().ShowPreview(QString(), kPreviewBlank);
    EXPECT_EQ(preview->role(), QAccessible::StaticText);
    EXPECT_EQ(preview->text(QAccessible::Name), "File preview");
}

TEST_F(FrameFixture, NoCommandRunsUnderTheOpenDialog)
{
    View().AcceptSelection({Input("harbour-talk-cut-60.odp"), Input("harbour-talk-no-directory.odp")});
    m_frame->UpdateCommandUi();
    ASSERT_TRUE(View().Button(ID_VESK_BTN_RECOVER_FILES)->isEnabled());
    bool repairStarted = false;
    int rowsUnderTheDialog = -1;
    WhileModal open([&](QDialog*) {
        // The reader presses Repair, Remove and Save; the frame's commands come too.
        View().FileList()->selectRow(0);
        Press(View().Button(ID_VESK_BTN_RECOVER_FILES));
        Press(View().Button(ID_VESK_BTN_REMOVE_FILES));
        for (int id : {ID_FILE_REPAIR_FILES, ID_FILE_REMOVE_FILES, ID_FILE_SAVE_FILES, ID_HELP_ABOUT_BOX,
                       ID_FILE_EXTRACT_MEDIA, ID_APP_EXIT})
            m_frame->OnCommand(id);
        QTest::qWait(400); // a pressed button clicks after its 100 ms animation
        repairStarted = View().WorkerActive() || View().RepairHasRun();
        rowsUnderTheDialog = View().FileList()->rowCount();
    });
    m_frame->OnCommand(ID_FILE_SELECT_FILES);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.m_seen; }, 10000));
    EXPECT_EQ(open.m_kind, "QFileDialog");
    EXPECT_FALSE(repairStarted);
    EXPECT_EQ(rowsUnderTheDialog, 2);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_TRUE(View().ExtractMedia()->isChecked());
    QTest::qWait(200);
    EXPECT_FALSE(View().WorkerActive());
    EXPECT_EQ(View().FileList()->rowCount(), 2);
}

TEST_F(FrameFixture, CommandsThatChangeTheListWaitForTheJob)
{
    View().AcceptSelection({Input("harbour-talk-cut-60.odp"), Input("harbour-talk-no-directory.odp")});
    View().FileList()->selectRow(0);
    WhileModal anyDialog;
    m_frame->OnCommand(ID_FILE_REPAIR_FILES);
    ASSERT_TRUE(View().JobRunning()); // nothing has been served since the job started
    View().OnRemoveFiles();
    View().OnSelectFiles();
    View().OnBrowseFolder();
    View().AcceptSelection({Input("harbour-talk-cut-60.odp")}); // a dialog confirmed late changes nothing either
    EXPECT_FALSE(anyDialog.m_seen);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !View().WorkerActive(); }, 30000));
    EXPECT_FALSE(anyDialog.m_seen);
    EXPECT_EQ(View().FileList()->rowCount(), 2);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

} // namespace
