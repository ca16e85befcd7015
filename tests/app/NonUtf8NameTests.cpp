// A file whose name is not UTF-8 (café.odp written in ISO 8859-1): taken from the
// command line, a drop and the file dialog with its real bytes, shown with those
// bytes escaped, repaired and saved under its own bytes.
#include "FileDialogScript.h"
#include "ViewFixture.h"

#include "app/CPellamApp.h"
#include "app/PathText.h"
#include "controls/CXEditPrompt.h"

#include "app/SelectFilesDialog.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

const std::string kLatin1Name = "caf\xE9.odp"; // é as the single byte 0xE9

bool HasStrayText(const QString& text)
{
    for (const QChar c : text)
        if (c == QChar(0xFFFD) || c.isSurrogate())
            return true;
    return false;
}

class NonUtf8Name : public ViewFixture
{
protected:
    std::filesystem::path m_file;

    void SetUp() override
    {
        ViewFixture::SetUp();
        m_file = m_temp / "in" / kLatin1Name;
        std::filesystem::copy_file(m_temp / "in" / "harbour-talk-cut-60.odp", m_file);
    }

    // The row's text as the list shows it: the folder, then the escaped name.
    QString Shown() const { return QString::fromStdString((m_temp / "in").string()) + "/caf\\xE9.odp"; }
};

TEST_F(NonUtf8Name, FromTheCommandLineItIsShownEscapedRepairedAndSavedWithItsBytes)
{
    // The program reads its arguments' bytes as PathText does.
    const QStringList files = CPellamApp::FilesOf({PathText(m_file)});
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(TextPath(files[0]), m_file);

    m_view->AcceptSelection(files);
    ASSERT_EQ(List().rowCount(), 1);
    EXPECT_EQ(List().item(0, 0)->text(), Shown());
    EXPECT_EQ(List().item(0, 0)->toolTip(), Shown());
    EXPECT_EQ(TextPath(List().RowText(0)), m_file);

    m_view->OnStartRepairJob();
    ASSERT_TRUE(WaitForJob());
    EXPECT_EQ(List().RowImage(0), 1);
    const QString log = m_view->Log()->toPlainText();
    EXPECT_TRUE(log.contains(Shown())) << log.toStdString();
    EXPECT_FALSE(HasStrayText(log)) << log.toStdString();

    const std::filesystem::path out = m_temp / "out";
    std::filesystem::create_directories(out);
    m_view->Destination()->SetWindowText(QString::fromStdString(out.string()));
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    const std::filesystem::path saved = out / ("NOVRAK_" + kLatin1Name);
    ASSERT_TRUE(std::filesystem::is_regular_file(saved));
    EXPECT_GT(std::filesystem::file_size(saved), 1000u);
    EXPECT_TRUE(std::filesystem::is_directory(out / (kLatin1Name + "_MediaContent")));
    const QString saveLog = m_view->Log()->toPlainText();
    EXPECT_TRUE(saveLog.contains(Shown() + " saving of file done")) << saveLog.toStdString();
    EXPECT_FALSE(HasStrayText(saveLog)) << saveLog.toStdString();
    ASSERT_FALSE(m_boxes.Boxes().empty());
    EXPECT_FALSE(HasStrayText(m_boxes.Boxes().back().m_text));
}

TEST_F(NonUtf8Name, ADropKeepsTheBytesOfItsUrl)
{
    // A file manager sends the name's bytes percent-encoded.
    const QByteArray encoded = "file://" + QByteArray::fromStdString(m_file.string()).toPercentEncoding("/");
    QMimeData data;
    data.setUrls({QUrl::fromEncoded(encoded)});
    // A drop reaches the widget its drag entered.
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_view.get(), &enter);
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(m_view.get(), &drop);
    ASSERT_EQ(List().rowCount(), 1);
    EXPECT_EQ(TextPath(List().RowText(0)), m_file);
    EXPECT_EQ(List().item(0, 0)->text(), Shown());
}

TEST_F(NonUtf8Name, TheFileDialogTakesTheNameTypedAsTheWindowShowsIt)
{
    WithFileDialog(
        [&](QFileDialog* dialog) {
            dialog->setDirectory(QString::fromStdString((m_temp / "in").string()));
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText("caf\\xE9.odp");
            static_cast<QDialog*>(dialog)->accept();
            // Never left open, whatever went wrong.
            QTimer::singleShot(2000, dialog, &QDialog::reject);
        },
        [&] { m_view->OnSelectFiles(); });
    ASSERT_EQ(List().rowCount(), 1);
    EXPECT_EQ(TextPath(List().RowText(0)), m_file);
    EXPECT_EQ(List().item(0, 0)->text(), Shown());
}

// Qt's view cannot list these names: the dialog names them in a row of its own,
// by the filter chosen, its markup shown as text; a link fills the name edit, and
// a quoted list that holds one is taken with every file's bytes.
TEST_F(NonUtf8Name, TheFileDialogNamesWhatItsViewCannotListAndTakesThemInAList)
{
    std::filesystem::copy_file(m_file, m_temp / "in" / "<b>bold\xE9.odp");
    std::filesystem::copy_file(m_file, m_temp / "in" / "not\xE9s.odt");
    QString rowText;
    QString fromLink;
    QString familyRowText;
    QString spoken;
    WithFileDialog(
        [&](QFileDialog* dialog) {
            auto* select = static_cast<SelectFilesDialog*>(dialog);
            select->setDirectory(QString::fromStdString((m_temp / "in").string()));
            QLabel* row = select->UnlistedRow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return row->isVisible() && row->text().contains("caf"); }));
            rowText = row->text();
            spoken = QAccessible::queryAccessibleInterface(row)->text(QAccessible::Description);
            emit row->linkActivated(QStringLiteral("1"));
            fromLink = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            dialog->selectNameFilter(QLatin1String(SelectFilesDialog::kFamilyFilter));
            EXPECT_TRUE(QTest::qWaitFor([&] { return row->text().contains("s.odt"); }));
            familyRowText = row->text();
            dialog->findChild<QLineEdit*>("fileNameEdit")
                ->setText(QStringLiteral("\"caf\\xE9.odp\" \"harbour-talk-no-directory.odp\""));
            static_cast<QDialog*>(dialog)->accept();
            QTimer::singleShot(2000, dialog, &QDialog::reject);
        },
        [&] { m_view->OnSelectFiles(); });
    EXPECT_TRUE(rowText.contains("caf\\xE9.odp")) << rowText.toStdString();
    EXPECT_TRUE(rowText.contains("&lt;b&gt;bold\\xE9.odp")) << rowText.toStdString();
    EXPECT_FALSE(rowText.contains("<b>")) << rowText.toStdString();
    EXPECT_FALSE(rowText.contains("not\\xE9s.odt")) << "a text document under the presentation filter";
    EXPECT_TRUE(familyRowText.contains("not\\xE9s.odt")) << familyRowText.toStdString();
    EXPECT_FALSE(rowText.contains("harbour")) << "a UTF-8 name is Qt's to list";
    EXPECT_TRUE(spoken.contains("not UTF-8")) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains("<b>bold\\xE9.odp, caf\\xE9.odp")) << spoken.toStdString();
    EXPECT_EQ(fromLink, "caf\\xE9.odp");
    ASSERT_EQ(List().rowCount(), 2);
    EXPECT_EQ(TextPath(List().RowText(0)), m_file);
    EXPECT_EQ(TextPath(List().RowText(1)), m_temp / "in" / "harbour-talk-no-directory.odp");
}

} // namespace
