// The destination row inside the view: the folder browser (cancel keeps the
// edit, a chosen folder fills it) and the grey prompt, which the save job never
// takes for a destination.
#include "FileDialogScript.h"
#include "ViewFixture.h"

#include "app/ViewIds.h"
#include "controls/CXEditPrompt.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Runs act on the folder browser once it is up, then clicks the browse button.
void Browse(CPellamView& view, const std::function<void(QFileDialog*)>& act)
{
    WithFileDialog(
        [&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Select path to save repaired file(s)");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            act(dialog);
        },
        [&] { QTest::mouseClick(view.Button(ID_VESK_BTN_BROWSE), Qt::LeftButton); });
}

TEST_F(ViewFixture, BrowserCancelKeepsTheDestinationAndAChosenFolderFillsIt)
{
    EXPECT_FALSE(m_view->Button(ID_VESK_BTN_BROWSE)->isEnabled()); // before any repair
    Repair({Input("harbour-talk-cut-60.odp")});
    CXEditPrompt* edit = m_view->Destination();
    const auto cancel = [](QFileDialog* dialog) { dialog->reject(); };
    const std::filesystem::path chosen = m_temp / "chosen out";
    std::filesystem::create_directories(chosen);
    const QString chosenPath = QString::fromStdString(chosen.string());
    const auto choose = [&](QFileDialog* dialog) {
        // Typed into the browser's edit box, the way a user names a folder there.
        dialog->setDirectory(QString::fromStdString(chosen.parent_path().string()));
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("chosen out");
        static_cast<QDialog*>(dialog)->accept();
    };

    Browse(*m_view, cancel);
    EXPECT_TRUE(edit->IsPrompting());
    EXPECT_EQ(edit->WindowText(), QString());

    Browse(*m_view, choose);
    EXPECT_FALSE(edit->IsPrompting());
    EXPECT_EQ(edit->WindowText(), chosenPath); // no trailing separator

    Browse(*m_view, cancel);
    EXPECT_EQ(edit->WindowText(), chosenPath);

    // What the browser chose is where the save job writes.
    m_view->ExtractMedia()->setChecked(false);
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    EXPECT_TRUE(std::filesystem::is_regular_file(chosen / "NOVRAK_harbour-talk-cut-60.odp"));
}

TEST_F(ViewFixture, SaveJobNeverReadsThePromptAsTheDestination)
{
    Repair({Input("harbour-talk-cut-60.odp")});
    CXEditPrompt* edit = m_view->Destination();
    ASSERT_TRUE(edit->IsPrompting());
    // Setting an empty text keeps the prompt; the job reads an empty path.
    edit->SetWindowText(QString());
    EXPECT_TRUE(edit->IsPrompting());
    const DestinationText read = m_view->JobUi().ReadDestination();
    EXPECT_TRUE(read.promptShowing);
    EXPECT_TRUE(read.text.empty());
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    ASSERT_FALSE(m_boxes.Boxes().empty());
    EXPECT_EQ(m_boxes.Boxes().back().m_text, "Please select a valid folder path.");

    // Typed over the prompt: the first key clears it, the path is exactly what was typed.
    const std::filesystem::path typed = m_temp / "typed";
    std::filesystem::create_directories(typed);
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromStdString(typed.string()));
    EXPECT_FALSE(edit->IsPrompting());
    EXPECT_EQ(edit->WindowText(), QString::fromStdString(typed.string()));
    m_view->ExtractMedia()->setChecked(false);
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(ListTree(typed), std::vector<std::string>{"NOVRAK_harbour-talk-cut-60.odp"});
}

} // namespace
