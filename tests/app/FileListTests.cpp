// Rows into and out of the file list: the selection dialog with its duplicate
// check, drops, Remove back to the start state, keys and clicks that preview.
#include "FileDialogScript.h"
#include "ViewFixture.h"

#include "app/CPictureBox.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

TEST_F(ViewFixture, DialogSelectionOfThreeWithOneListedAddsTwoAndWarnsOnce)
{
    m_view->AcceptSelection({Input("harbour-talk-cut-60.odp")});
    // The listed one comes back in other capitals, through the real dialog.
    const QString upper = Input("harbour-talk-cut-60.odp").replace("harbour-talk-cut", "HARBOUR-talk-CUT");
    // The differently cased name gets a real file of its own, because the dialog is in
    // ExistingFiles mode and only returns names that exist in the folder.
    std::filesystem::copy_file(m_temp / "in" / "harbour-talk-cut-60.odp", m_temp / "in" / "HARBOUR-talk-CUT-60.odp");
    // The lambda runs from WithFileDialog's polling timer while OnSelectFiles is blocked inside
    // the dialog's own event loop. Failed expectations there are still recorded by the test.
    WithFileDialog(
        [&](QFileDialog* dialog) {
            // The view sets these filters, and the first one must also be the filter selected when
            // the dialog opens.
            EXPECT_EQ(dialog->nameFilters(),
                      (QStringList{"Impress File (*.odp)",
                                   "OpenDocument files (*.odp *.odt *.ods *.odg *.otp *.ott *.ots *.otg)"}));
            EXPECT_EQ(dialog->selectedNameFilter(), "Impress File (*.odp)");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
            // The dialog is pointed at the inputs folder so that the bare names typed next resolve
            // against it.
            dialog->setDirectory(QString::fromStdString((m_temp / "in").string()));
            // Several names go in one edit, each in quotes and separated by spaces, as a user
            // types a multiple selection. "fileNameEdit" is the object name of that edit in Qt's
            // widget-based dialog.
            dialog->findChild<QLineEdit*>("fileNameEdit")
                ->setText("\"HARBOUR-talk-CUT-60.odp\" \"harbour-talk-no-directory.odp\" "
                          "\"harbour-talk-zeroed-block.odp\"");
            // accept() is virtual, so the file dialog still takes the typed names before it
            // closes. OnSelectFiles then returns and handles the three paths.
            static_cast<QDialog*>(dialog)->accept();
        },
        [&] { m_view->OnSelectFiles(); });

    // Three paths were picked, but only the two new ones are appended after the row that was
    // already listed. The check that finds the duplicate ignores letter case.
    ASSERT_EQ(List().rowCount(), 3);
    EXPECT_EQ(List().RowText(1), Input("harbour-talk-no-directory.odp"));
    EXPECT_EQ(List().RowText(2), Input("harbour-talk-zeroed-block.odp"));
    // Old and new rows all carry image 2 and data 0. These are the same values the repair test
    // below expects for a row the worker never took.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(List().RowImage(row), 2);
        EXPECT_EQ(List().RowData(row), 0);
    }
    const auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // One box is shown for the single duplicate. Its text is the duplicate's path exactly as
    // picked, in upper case, followed directly by the message.
    EXPECT_EQ(boxes[0].m_text, upper + "already exist in the list.");
    EXPECT_EQ(boxes[0].m_style, 0x40u);
    // Rows added through the dialog allow Repair and Remove at once. The preview shows notice 1,
    // and the log holds the prompt to repair.
    EXPECT_TRUE(m_view->RepairAllowed());
    EXPECT_TRUE(m_view->Button(ID_VESK_BTN_RECOVER_FILES)->isEnabled());
    EXPECT_TRUE(m_view->Button(ID_VESK_BTN_REMOVE_FILES)->isEnabled());
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 1);
    EXPECT_EQ(m_view->Log()->toPlainText(), "Select .odp file(s) to Repair....");
}

TEST_F(ViewFixture, CancelledDialogChangesNothing)
{
    Repair({Input("harbour-talk-cut-60.odp")});
    // The timer has to be armed before OnSelectFiles, because that call blocks until the dialog
    // closes. After 50 ms the dialog's loop is running, and whatever modal widget is active gets
    // rejected as Cancel.
    QTimer::singleShot(50, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            static_cast<QDialog*>(dialog)->reject();
    });
    m_view->OnSelectFiles();
    EXPECT_EQ(List().rowCount(), 1);
    // Cancel keeps both the listed row and the ImpTmp work area left by the earlier repair.
    EXPECT_TRUE(std::filesystem::exists(m_temp / "ImpTmp"));
    // A confirmed selection after a repair replaces the list and the work area.
    m_view->AcceptSelection({Input("harbour-talk-no-directory.odp")});
    ASSERT_EQ(List().rowCount(), 1);
    EXPECT_EQ(List().RowText(0), Input("harbour-talk-no-directory.odp"));
    // The work area's path is already gone when AcceptSelection returns, even though removing its
    // contents is still going on elsewhere.
    EXPECT_FALSE(std::filesystem::exists(m_temp / "ImpTmp"));
    // The old tree is deleted away from the window thread, and then nothing is left.
    auto onlyInputsLeft = [this] {
        // rfind at position 0 only matches at the start of the name, so this is a prefix test. Any
        // top-level entry whose name begins with ImpTmp counts as left over, not only the exact
        // name.
        for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path()))
            if (entry.path().filename().string().rfind("ImpTmp", 0) == 0)
                return false;
        return true;
    };
    // qWaitFor keeps processing events while it polls, for up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor(onlyInputsLeft, 10000));
}

TEST_F(ViewFixture, RemovingTheOnlyRowResetsTheWindow)
{
    Repair({Input("harbour-talk-cut-60.odp")});
    // A real path is typed first, so the end of the test can see it emptied.
    m_view->Destination()->SetWindowText(QString::fromStdString(m_temp.Path().string()));
    // OnRemoveFiles acts on the selected rows, which is why row 0 is selected first.
    List().selectRow(0);
    m_view->OnRemoveFiles();
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_temp / "ImpTmp"));
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 0);
    EXPECT_EQ(CPictureBox::NoticeText(0), "No .odp file(s) is available\n in the list");
    EXPECT_EQ(m_view->Log()->toPlainText(), "Click Select files to select .odp file(s) to repair....");
    EXPECT_EQ(BoldCharacters(m_view->Hint()),
              QStringLiteral("______Select files___________.odp__________________________Repair files "
                             "___________preview ________odp ________"));
    EXPECT_FALSE(m_view->RepairAllowed());
    EXPECT_FALSE(m_view->SaveAllowed());
    // Streaming id into the failure message shows which command stayed enabled.
    for (int id : {ID_VESK_BTN_REMOVE_FILES, ID_VESK_BTN_RECOVER_FILES, ID_VESK_BTN_SAVE_FILES, ID_VESK_BTN_BROWSE})
        EXPECT_FALSE(m_view->Button(id)->isEnabled()) << id;
    EXPECT_FALSE(m_view->Destination()->isEnabled());
    EXPECT_FALSE(m_view->ExtractMedia()->isEnabled());
    // The typed path is not a prompt: it is emptied.
    EXPECT_EQ(m_view->Destination()->WindowText(), QString());
}

TEST_F(ViewFixture, RemoveWithoutSelectionOnlyWarns)
{
    // Samples() provides three inputs, matching the row count checked after the failed remove.
    m_view->AcceptSelection(Samples());
    List().clearSelection();
    m_view->OnRemoveFiles();
    EXPECT_EQ(List().rowCount(), 3);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].m_text, "No file(s) selected to remove.");
}

// What a drop onto the window delivers, the way the window system delivers it:
// to the top-level window at a point over the file list, from where Qt finds the
// widget that takes drops. Returns whether the drop was taken and the effect
// reported back to the drag source.
struct DropResult
{
    // Whether the window took the drag-enter event and which action it set in it. For data without
    // files the enter is still accepted with copy.
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    // Whether the drop was taken and which action it reported. An accepted drop whose action is
    // IgnoreAction tells the source that nothing was done.
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// Events are sent to the QWindow rather than to the list, so Qt's own routing finds the widget
// under the point. The point is mapped into top-level widget coordinates, which match the window
// handle's. The move and the drop land 3 pixels right of and 2 pixels below the enter point.
DropResult DropOnWindow(QWidget* view, const QMimeData& data)
{
    // The list is found by this object name, and it must exist or the mapping below has no widget
    // to use.
    QWidget* list = view->findChild<QWidget*>("ID_VESK_LIST_CTRL");
    QWindow* window = view->window()->windowHandle();
    const QPointF at = list->mapTo(view->window(), list->rect().center());
    DropResult result;
    // Copy and move are offered with the left button and no modifiers. data is only borrowed and
    // has to outlive all three events.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    result.enterAccepted = enter.isAccepted();
    result.enterAction = enter.dropAction();
    // The move's result is not recorded. It is sent only so the sequence matches a real drag.
    QDragMoveEvent move((at + QPointF(3, 2)).toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &move);
    QDropEvent drop(at + QPointF(3, 2), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &drop);
    result.dropAccepted = drop.isAccepted();
    result.dropAction = drop.dropAction();
    return result;
}

QMimeData* FileUrls(const QStringList& paths)
{
    // The caller owns the returned object, and the tests hold it in a unique_ptr. Each path
    // becomes a file URL, the form a drag from a file manager carries.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

TEST_F(ViewFixture, DropsOnTheWindowFollowTheirOwnRules)
{
    // The view as the frame holds it: the central widget of a top-level window.
    QMainWindow frame;
    // Drops are routed through a native top-level window, so the view is placed inside a main
    // window the test shows.
    m_view->setParent(&frame);
    frame.setCentralWidget(m_view.get());
    // giveBack is declared after frame and is therefore destroyed first. Its destructor clears the
    // view's parent, so the frame does not delete the view that the fixture's pointer still owns.
    struct GiveBack // the fixture keeps owning the view, however the test ends
    {
        QWidget* view;
        ~GiveBack() { view->setParent(nullptr); }
    } giveBack{m_view.get()};
    frame.resize(1000, 700);
    frame.show();
    // The window has to be exposed before events sent to its handle reach the widgets.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    // This folder name contains .odp but does not end in it, and the file inside is a .txt. The
    // last case shows such a file is not taken.
    const std::filesystem::path odpFolder = m_temp / "talks.odp.d";
    const std::filesystem::path plainFolder = m_temp / "plain folder";
    std::filesystem::create_directories(odpFolder);
    std::filesystem::create_directories(plainFolder);
    // Each file holds a single byte. Only the names and kinds of the entries decide what a drop
    // adds.
    WriteFileBytes(odpFolder / "notes.txt", "x");
    WriteFileBytes(m_temp / "SHOUT.ODP", "x");
    WriteFileBytes(m_temp / "slides.pdf", "x");
    WriteFileBytes(m_temp / "letter.odt", "x");
    WriteFileBytes(m_temp / "Sums.Ods", "x");
    WriteFileBytes(m_temp / "plan.odg", "x");
    WriteFileBytes(m_temp / "form.OTT", "x");
    // A file named only odp, with no dot, for the case that must add nothing.
    WriteFileBytes(m_temp / "odp", "x");
    const QString p = QString::fromStdString(m_temp.Path().string());
    struct Case
    {
        const char* what;
        QStringList paths;
        QStringList added; // rows appended, in order
    };
    // The cases run in order on the same list, so each case appends after the rows of the cases
    // before it. The second case shows a drop re-adds a listed file, unlike the dialog. The third
    // shows every ending of the family is taken in any letter case.
    const Case cases[] = {
        {"three in drop order",
         {Input("harbour-talk-zeroed-block.odp"), Input("harbour-talk-cut-60.odp"),
          Input("harbour-talk-no-directory.odp")},
         {Input("harbour-talk-zeroed-block.odp"), Input("harbour-talk-cut-60.odp"),
          Input("harbour-talk-no-directory.odp")}},
        {"a listed file again", {Input("harbour-talk-cut-60.odp")}, {Input("harbour-talk-cut-60.odp")}},
        {"the family in any case",
         {p + "/SHOUT.ODP", p + "/letter.odt", p + "/Sums.Ods", p + "/plan.odg", p + "/form.OTT"},
         {p + "/SHOUT.ODP", p + "/letter.odt", p + "/Sums.Ods", p + "/plan.odg", p + "/form.OTT"}},
        {"another kind, a plain folder, a name without a dot",
         {p + "/slides.pdf", p + "/plain folder", p + "/odp"},
         {}},
        {"a file in a folder named .odp is not one", {p + "/talks.odp.d/notes.txt"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected positions are counted from the row count taken before each drop.
        const int before = List().rowCount();
        std::unique_ptr<QMimeData> data(FileUrls(c.paths));
        const DropResult r = DropOnWindow(m_view.get(), *data);
        EXPECT_TRUE(r.enterAccepted);
        EXPECT_EQ(r.enterAction, Qt::CopyAction);
        EXPECT_TRUE(r.dropAccepted);
        EXPECT_EQ(r.dropAction, Qt::IgnoreAction); // reported as not performed
        ASSERT_EQ(List().rowCount(), before + c.added.size());
        for (int i = 0; i < c.added.size(); ++i) {
            EXPECT_EQ(List().RowText(before + i), c.added[i]);
            EXPECT_EQ(List().RowImage(before + i), 2);
            EXPECT_EQ(List().RowData(before + i), 0);
        }
    }
    // Data without files: the drag is answered with copy, the drop is refused.
    QMimeData text;
    // Only text is set, no URLs, so the data carries no files.
    text.setText(Input("harbour-talk-cut-60.odp"));
    const int before = List().rowCount();
    const DropResult r = DropOnWindow(m_view.get(), text);
    EXPECT_TRUE(r.enterAccepted);
    EXPECT_EQ(r.enterAction, Qt::CopyAction);
    EXPECT_FALSE(r.dropAccepted);
    EXPECT_EQ(List().rowCount(), before);
    // Drops change no command, box, log or preview notice.
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_FALSE(m_view->Button(ID_VESK_BTN_RECOVER_FILES)->isEnabled());
    EXPECT_FALSE(m_view->RepairAllowed());
    EXPECT_EQ(m_view->Log()->toPlainText(), "Click Select files to select .odp file(s) to repair....");
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 0);
}

TEST_F(ViewFixture, DropDuringARepairIsListedButNotRepaired)
{
    m_view->AcceptSelection({Input("harbour-talk-cut-60.odp"), Input("harbour-talk-no-directory.odp")});
    // OnStartRepairJob starts a worker. The wait below makes sure the worker has already taken its
    // rows before the drop arrives.
    m_view->OnStartRepairJob();
    // Once the worker has taken its rows (its first lines are in the log).
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_view->Log()->toPlainText().isEmpty(); }, 10000));
    ASSERT_TRUE(m_view->JobRunning());
    std::unique_ptr<QMimeData> data(FileUrls({Input("harbour-talk-zeroed-block.odp")}));
    EXPECT_TRUE(DropOnWindow(m_view.get(), *data).dropAccepted);
    // The dropped file is appended as a third row while the job is still running.
    EXPECT_EQ(List().rowCount(), 3);
    ASSERT_TRUE(WaitForJob());
    // After the job, the two rows it started with show image 1. The dropped row keeps image 2 and
    // data 0 and never appears in the log, so the worker only handles the rows it took at the
    // start.
    EXPECT_EQ(List().RowImage(0), 1);
    EXPECT_EQ(List().RowImage(1), 1);
    EXPECT_EQ(List().RowText(2), Input("harbour-talk-zeroed-block.odp"));
    EXPECT_EQ(List().RowImage(2), 2);
    EXPECT_EQ(List().RowData(2), 0);
    EXPECT_FALSE(m_view->Log()->toPlainText().contains("harbour-talk-zeroed-block"));
}

TEST_F(ViewFixture, KeysAndClicksPreviewTheRowMovedTo)
{
    m_view->AcceptSelection(Samples());
    // Before any repair a row asks to be repaired.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().item(0, 0)).center());
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 1);
    EXPECT_FALSE(m_view->Preview()->HasPicture());

    m_view->OnStartRepairJob();
    ASSERT_TRUE(WaitForJob());
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().item(0, 0)).center());
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    // Moving the current row with the keyboard must refresh the preview just as a click does.
    QTest::keyClick(&List(), Qt::Key_Down);
    EXPECT_EQ(List().currentRow(), 1);
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    EXPECT_FALSE(m_view->Preview()->Picture().isNull());
    EXPECT_EQ(m_view->Preview()->DrawMode(), CPictureBox::DrawStretched);
    // The preview's accessible name is the file name of the picture it shows.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(m_view->Preview())->text(QAccessible::Name), "thumbnail.png");
}

TEST_F(ViewFixture, PreviewFallsBackToTheFirstPictureThenToNotice4)
{
    m_view->AcceptSelection({Input("harbour-talk-cut-60.odp")});
    // SetRow marks row 0 repaired without running a job. The preview then reads the work folder
    // that this test builds by hand.
    m_view->JobUi().SetRow(0, FileRow{RowImageRepaired, 0, {}});
    // WorkFolderOf gives the folder the preview reads for row 0 under ImpTmp.
    const std::filesystem::path folder = WorkFolderOf(m_temp / "ImpTmp", u"/in/harbour-talk-cut-60.odp", 0);
    std::filesystem::create_directories(folder / "Pictures" / "deep");
    std::filesystem::create_directories(folder / "Thumbnails");
    // A thumbnail that cannot be decoded is passed over, never left blank.
    WriteFileBytes(folder / "Thumbnails" / "thumbnail.png", "\x89PNG\r\n\x1a\n cut short");
    // A file named jpeg with no dot, which is never shown; after the pictures are removed the
    // notice appears instead of it.
    WriteFileBytes(folder / "jpeg", "not a picture: no dot");
    // The file is first created empty and then overwritten by a valid 4 by 4 PNG. Its upper-case
    // ending and nested folder show that the search looks inside subfolders and ignores letter
    // case.
    WriteFileBytes(folder / "Pictures" / "deep" / "a.PNG", "");
    QImage(4, 4, QImage::Format_RGB32)
        .save(QString::fromStdString((folder / "Pictures" / "deep" / "a.PNG").string()), "PNG");
    // The thumbnail fails to decode, so the preview falls back to the first picture found, a.PNG.
    m_view->OnListItemSelect(0);
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(m_view->Preview())->text(QAccessible::Name), "a.PNG");
    // With Pictures gone, only the broken thumbnail and the dotless file are left. Nothing
    // decodes, so notice 4 replaces the picture.
    std::filesystem::remove_all(folder / "Pictures");
    m_view->OnListItemSelect(0);
    EXPECT_TRUE(m_view->Preview()->Picture().isNull());
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 4) << "only an undecodable picture is left: the notice";
    EXPECT_FALSE(m_view->Preview()->HasPicture());
}

} // namespace
