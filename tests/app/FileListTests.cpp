// Rows into and out of the file list: the selection dialog with its duplicate
// check, drops, Remove back to the start state, keys and clicks that preview.
#include "ViewFixture.h"

#include "app/CPictureBox.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

QString BoldCharacters(QTextEdit* hint)
{
    QString bold;
    QTextCursor cursor(hint->document());
    const QString text = hint->document()->toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        cursor.setPosition(i + 1);
        bold += cursor.charFormat().fontWeight() >= QFont::Bold ? text[i] : QChar('_');
    }
    return bold;
}

TEST_F(ViewFixture, DialogSelectionOfThreeWithOneListedAddsTwoAndWarnsOnce)
{
    m_view->AcceptSelection({ Input("harbour-talk-cut-60.odp") });
    // The listed one comes back in other capitals, through the real dialog.
    const QString upper = Input("harbour-talk-cut-60.odp").replace("harbour-talk-cut", "HARBOUR-talk-CUT");
    std::filesystem::copy_file(m_temp / "in" / "harbour-talk-cut-60.odp", m_temp / "in" / "HARBOUR-talk-CUT-60.odp");
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        EXPECT_EQ(dialog->nameFilters(), QStringList { "Impress File (*.odp)" });
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(QString::fromStdString((m_temp / "in").string()));
        dialog->findChild<QLineEdit*>("fileNameEdit")
            ->setText("\"HARBOUR-talk-CUT-60.odp\" \"harbour-talk-no-directory.odp\" \"harbour-talk-zeroed-block.odp\"");
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start();
    m_view->OnSelectFiles();

    ASSERT_EQ(List().rowCount(), 3);
    EXPECT_EQ(List().RowText(1), Input("harbour-talk-no-directory.odp"));
    EXPECT_EQ(List().RowText(2), Input("harbour-talk-zeroed-block.odp"));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(List().RowImage(row), 2);
        EXPECT_EQ(List().RowData(row), 0);
    }
    const auto boxes = m_boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].m_text, upper + "already exist in the list.");
    EXPECT_EQ(boxes[0].m_style, 0x40u);
    EXPECT_TRUE(m_view->RepairAllowed());
    EXPECT_TRUE(m_view->Button(ID_VESK_BTN_RECOVER_FILES)->isEnabled());
    EXPECT_TRUE(m_view->Button(ID_VESK_BTN_REMOVE_FILES)->isEnabled());
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 1);
    EXPECT_EQ(m_view->Log()->toPlainText(), "Select .odp file(s) to Repair....");
}

TEST_F(ViewFixture, CancelledDialogChangesNothing)
{
    Repair({ Input("harbour-talk-cut-60.odp") });
    QTimer::singleShot(50, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            static_cast<QDialog*>(dialog)->reject();
    });
    m_view->OnSelectFiles();
    EXPECT_EQ(List().rowCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(m_temp / "ImpTmp"));
    // A confirmed selection after a repair replaces the list and the work area.
    m_view->AcceptSelection({ Input("harbour-talk-no-directory.odp") });
    ASSERT_EQ(List().rowCount(), 1);
    EXPECT_EQ(List().RowText(0), Input("harbour-talk-no-directory.odp"));
    EXPECT_FALSE(std::filesystem::exists(m_temp / "ImpTmp"));
}

TEST_F(ViewFixture, RemovingTheOnlyRowResetsTheWindow)
{
    Repair({ Input("harbour-talk-cut-60.odp") });
    m_view->Destination()->SetWindowText(QString::fromStdString(m_temp.Path().string()));
    List().selectRow(0);
    m_view->OnRemoveFiles();
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_temp / "ImpTmp"));
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 0);
    EXPECT_EQ(CPictureBox::NoticeText(0), "No .odp file(s) is available\n in the list");
    EXPECT_EQ(m_view->Log()->toPlainText(), "Click Select files to select .odp file(s) to repair....");
    EXPECT_EQ(BoldCharacters(m_view->Hint()), QStringLiteral("______Select files___________.odp__________________________Repair files ___________preview ________odp ________"));
    EXPECT_FALSE(m_view->RepairAllowed());
    EXPECT_FALSE(m_view->SaveAllowed());
    for (int id : { ID_VESK_BTN_REMOVE_FILES, ID_VESK_BTN_RECOVER_FILES, ID_VESK_BTN_SAVE_FILES, ID_VESK_BTN_BROWSE })
        EXPECT_FALSE(m_view->Button(id)->isEnabled()) << id;
    EXPECT_FALSE(m_view->Destination()->isEnabled());
    EXPECT_FALSE(m_view->ExtractMedia()->isEnabled());
    // The typed path is not a prompt: it is emptied.
    EXPECT_EQ(m_view->Destination()->WindowText(), QString());
}

TEST_F(ViewFixture, RemoveWithoutSelectionOnlyWarns)
{
    m_view->AcceptSelection(Samples());
    List().clearSelection();
    m_view->OnRemoveFiles();
    EXPECT_EQ(List().rowCount(), 3);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].m_text, "No file(s) selected to remove.");
}

TEST_F(ViewFixture, DropsFollowTheirOwnRules)
{
    std::filesystem::create_directories(m_temp / "talks.odp.d");
    auto drop = [this](const QStringList& paths, bool asUrls) {
        QMimeData data;
        if (asUrls) {
            QList<QUrl> urls;
            for (const QString& path : paths)
                urls << QUrl::fromLocalFile(path);
            data.setUrls(urls);
        } else {
            data.setText(paths.join('\n'));
        }
        QDragEnterEvent enter(QPoint(50, 150), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_view.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent dropped(QPointF(50, 150), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_view.get(), &dropped);
    };
    drop(Samples(), true);
    drop({ Input("harbour-talk-cut-60.odp"), "/x/SHOUT.ODP", QString::fromStdString((m_temp / "talks.odp.d" / "notes.txt").string()) }, true);
    drop({ "/x/text-only.odp" }, false);
    ASSERT_EQ(List().rowCount(), 5);
    EXPECT_EQ(List().RowText(0), Input("harbour-talk-cut-60.odp"));
    EXPECT_EQ(List().RowText(2), Input("harbour-talk-zeroed-block.odp"));
    EXPECT_EQ(List().RowText(3), Input("harbour-talk-cut-60.odp")); // no duplicate check
    EXPECT_TRUE(List().RowText(4).endsWith("talks.odp.d/notes.txt"));
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_FALSE(m_view->Button(ID_VESK_BTN_RECOVER_FILES)->isEnabled());
}

TEST_F(ViewFixture, KeysAndClicksPreviewTheRowMovedTo)
{
    m_view->AcceptSelection(Samples());
    // Before any repair there is no work area: notice 5.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().item(0, 0)).center());
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 5);
    EXPECT_FALSE(m_view->Preview()->HasPicture());

    m_view->OnStartRepairJob();
    ASSERT_TRUE(WaitForJob());
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().item(0, 0)).center());
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    QTest::keyClick(&List(), Qt::Key_Down);
    EXPECT_EQ(List().currentRow(), 1);
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    EXPECT_FALSE(m_view->Preview()->Picture().isNull());
    EXPECT_EQ(m_view->Preview()->DrawMode(), CPictureBox::DrawStretched);
    EXPECT_EQ(m_view->Preview()->accessibleDescription(), "thumbnail.png");
}

TEST_F(ViewFixture, PreviewFallsBackToTheFirstPictureThenToNotice4)
{
    m_view->AcceptSelection({ Input("harbour-talk-cut-60.odp") });
    const std::filesystem::path folder = WorkFolderOf(m_temp / "ImpTmp", u"/in/harbour-talk-cut-60.odp", 0);
    std::filesystem::create_directories(folder / "Pictures" / "deep");
    WriteFileBytes(folder / "jpeg", "not a picture: no dot");
    WriteFileBytes(folder / "Pictures" / "deep" / "a.PNG", "");
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString((folder / "Pictures" / "deep" / "a.PNG").string()), "PNG");
    m_view->OnListItemSelect(0);
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    EXPECT_EQ(m_view->Preview()->accessibleDescription(), "a.PNG");
    std::filesystem::remove_all(folder / "Pictures");
    m_view->OnListItemSelect(0);
    EXPECT_FALSE(m_view->Preview()->HasPicture());
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 4);
}

} // namespace
