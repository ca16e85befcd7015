// The jobs through the window: repair with a file that cannot be opened, Stop
// answered Yes and No, save with media, and Remove above a repaired row.
#include "ViewFixture.h"

#include "app/CEstProgressCtrl.h"
#include "app/CPictureBox.h"
#include "app/RowImages.h"
#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

namespace {

// The colours the log's text is written in.
QSet<QRgb> LogColours(QPlainTextEdit* log)
{
    QSet<QRgb> colours;
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& range : block.textFormats())
            if (range.format.hasProperty(QTextFormat::ForegroundBrush))
                colours.insert(range.format.foreground().color().rgb() & 0xFFFFFF);
    return colours;
}

TEST_F(ViewFixture, RepairOfThreeWithTheSecondUnopenable)
{
    QStringList files = Samples();
    files[1] = Input("gone.odp"); // listed, then gone before the repair
    m_view->AcceptSelection(files);
    m_view->OnStartRepairJob();
    // While it runs (the worker waits for the window): Stop shown, commands off.
    EXPECT_TRUE(m_view->JobRunning());
    EXPECT_FALSE(m_view->Button(ID_VESK_BTN_STOP)->isHidden());
    EXPECT_FALSE(m_view->Button(ID_VESK_BTN_SELECT_FILES)->isEnabled());
    EXPECT_FALSE(m_view->SelectAllowed());
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 2);
    ASSERT_TRUE(WaitForJob());

    EXPECT_FALSE(m_view->JobRunning());
    EXPECT_EQ(List().RowImage(0), 1);
    EXPECT_EQ(List().RowData(0), 1);
    // Not repaired: crossed out, not the plain look of a file never repaired.
    EXPECT_EQ(List().RowImage(1), RowImageFailed);
    EXPECT_EQ(List().RowData(1), 0);
    const QImage failedLook = List().item(1, 0)->icon().pixmap(20, 20).toImage();
    const QImage plainLook = LoadRowImages().value(RowImagePlain).pixmap(20, 20).toImage();
    EXPECT_FALSE(failedLook.isNull());
    EXPECT_NE(failedLook, plainLook);
    // Selecting it says it is not repaired; a repaired one shows its picture.
    m_view->OnListItemSelect(1);
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 5);
    EXPECT_FALSE(m_view->Preview()->HasPicture());
    m_view->OnListItemSelect(0);
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    EXPECT_EQ(List().RowImage(2), 1);
    EXPECT_EQ(List().RowData(2), 1);
    // The open failure was told in a box, and the worker waited for its answer.
    ASSERT_FALSE(m_boxes.Boxes().empty());
    EXPECT_EQ(m_boxes.Boxes()[0].m_style, 0x40u);
    EXPECT_EQ(m_boxes.Boxes()[0].m_text, files[1] + "<br>No such file or directory"); // names the file
    // The end state: everything usable again, rows and Stop hidden.
    EXPECT_TRUE(m_view->SelectAllowed());
    EXPECT_TRUE(m_view->RepairAllowed());
    EXPECT_TRUE(m_view->SaveAllowed());
    EXPECT_TRUE(m_view->Button(ID_VESK_BTN_STOP)->isHidden());
    EXPECT_TRUE(m_view->TotalProgress()->isHidden());
    EXPECT_TRUE(m_view->Destination()->isEnabled());
    const QSet<QRgb> colours = LogColours(m_view->Log());
    EXPECT_TRUE(colours.contains(qRgb(0, 153, 0) & 0xFFFFFF));
    EXPECT_TRUE(colours.contains(qRgb(255, 0, 0) & 0xFFFFFF)); // its extraction failed, in red
    EXPECT_TRUE(m_view->Log()->toPlainText().contains("harbour-talk-zeroed-block.odp  Repaired...."));
}

TEST_F(ViewFixture, StopAnsweredYesStopsAndNoRunsOn)
{
    for (const int answer : {6, 7}) {
        SCOPED_TRACE(answer);
        ScriptedMessageBoxes* script = &m_boxes;
        script->QueueAnswer(answer);
        m_view->AcceptSelection(Samples());
        m_view->OnStartRepairJob();
        // The worker cannot pass its first window call before this returns.
        m_view->OnStopJob();
        EXPECT_EQ(m_view->Button(ID_VESK_BTN_STOP)->isEnabled(), answer != 6);
        ASSERT_TRUE(WaitForJob());
        const auto boxes = script->Boxes();
        ASSERT_FALSE(boxes.empty());
        bool asked = false;
        for (const auto& box : boxes)
            asked = asked || (box.m_text == "Are you sure to stop the running process?" && box.m_style == 0x24);
        EXPECT_TRUE(asked);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(List().RowImage(row), answer == 6 ? 0 : 1) << row;
            EXPECT_EQ(List().RowData(row), answer == 6 ? 0 : 1) << row;
        }
        EXPECT_FALSE(m_view->JobRunning());
    }
}

TEST_F(ViewFixture, AStaleStopAnswerLeavesTheNextJobRunning)
{
    m_view->AcceptSelection(Samples());
    std::filesystem::create_directories(m_temp / "out");
    m_view->Destination()->SetWindowText(QString::fromStdString((m_temp / "out").string()));
    m_view->OnStartRepairJob();
    // The question stays open while the repair ends and Save starts; then Yes.
    bool saveRunningAtTheAnswer = false;
    m_boxes.QueueAnswer([this, &saveRunningAtTheAnswer] {
        EXPECT_TRUE(WaitForJob());
        m_view->OnStartSaveJob();
        saveRunningAtTheAnswer = m_view->JobRunning();
        return 6;
    });
    m_view->OnStopJob();
    ASSERT_TRUE(saveRunningAtTheAnswer);
    // The save's worker cannot have passed its first window call yet.
    EXPECT_TRUE(m_view->JobRunning());
    EXPECT_TRUE(m_view->Button(ID_VESK_BTN_STOP)->isEnabled());
    ASSERT_TRUE(WaitForJob());
    for (const char* name :
         {"harbour-talk-cut-60.odp", "harbour-talk-no-directory.odp", "harbour-talk-zeroed-block.odp"})
        EXPECT_TRUE(std::filesystem::is_regular_file(m_temp / "out" / (std::string("NOVRAK_") + name))) << name;
    EXPECT_FALSE(m_view->Log()->toPlainText().contains("stopped", Qt::CaseInsensitive));
}

TEST_F(ViewFixture, SaveWritesContainersAndMediaAndNoticeHasTheViewAsOwner)
{
    Repair(Samples());
    std::filesystem::create_directories(m_temp / "out");
    m_view->Destination()->SetWindowText(QString::fromStdString((m_temp / "out").string()));
    ASSERT_TRUE(m_view->ExtractMedia()->isChecked());
    m_view->OnStartSaveJob();
    EXPECT_TRUE(m_view->FileProgress()->isHidden() || !m_view->TotalProgress()->isHidden());
    ASSERT_TRUE(WaitForJob());
    for (const char* name :
         {"harbour-talk-cut-60.odp", "harbour-talk-no-directory.odp", "harbour-talk-zeroed-block.odp"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(m_temp / "out" / (std::string("NOVRAK_") + name))) << name;
        EXPECT_TRUE(std::filesystem::is_directory(m_temp / "out" / (std::string(name) + "_MediaContent"))) << name;
    }
    const auto boxes = m_boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().m_hasOwner);
    EXPECT_TRUE(m_view->SaveAllowed());
    EXPECT_FALSE(m_view->JobRunning());
}

TEST_F(ViewFixture, SaveRefusesAPromptAsDestination)
{
    Repair({Input("harbour-talk-cut-60.odp")});
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    ASSERT_FALSE(m_boxes.Boxes().empty());
    EXPECT_EQ(m_boxes.Boxes().back().m_text, "Please select a valid folder path.");
}

TEST_F(ViewFixture, RemoveAboveARepairedRowKeepsItsPreviewAndSave)
{
    Repair(Samples());
    const std::filesystem::path root = m_temp / "ImpTmp";
    List().selectRow(0);
    m_view->OnRemoveFiles();
    ASSERT_EQ(List().rowCount(), 2);
    EXPECT_EQ(m_view->Preview()->NoticeCode(), 3);
    // The lower rows' work folders moved up with their rows.
    EXPECT_TRUE(std::filesystem::is_directory(WorkFolderOf(root, u"harbour-talk-no-directory.odp", 0)));
    EXPECT_TRUE(std::filesystem::is_directory(WorkFolderOf(root, u"harbour-talk-zeroed-block.odp", 1)));
    EXPECT_FALSE(std::filesystem::exists(WorkFolderOf(root, u"harbour-talk-cut-60.odp", 0)));
    m_view->OnListItemSelect(1);
    EXPECT_TRUE(m_view->Preview()->HasPicture());
    EXPECT_FALSE(m_view->Preview()->Picture().isNull());

    std::filesystem::create_directories(m_temp / "out");
    m_view->Destination()->SetWindowText(QString::fromStdString((m_temp / "out").string()));
    m_view->ExtractMedia()->setChecked(false);
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_temp / "out" / "NOVRAK_harbour-talk-zeroed-block.odp"));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_temp / "out" / "NOVRAK_harbour-talk-no-directory.odp"));
    EXPECT_FALSE(std::filesystem::exists(m_temp / "out" / "NOVRAK_harbour-talk-cut-60.odp"));
    EXPECT_FALSE(std::filesystem::exists(m_temp / "out" / "harbour-talk-zeroed-block.odp_MediaContent"));
}

} // namespace
