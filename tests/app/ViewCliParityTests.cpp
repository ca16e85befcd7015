// The window and the command line are one engine: the containers the view saves
// hold the same entries, in the same order, with the same names and bytes, as
// those deckmend-cli --out writes for the same damaged files (times aside).
#include "ViewFixture.h"

#include "controls/CXEditPrompt.h"
#include "platform/Text.h"
#include "tests/support/ZipBytes.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProcess>

namespace {

struct ZipEntry
{
    std::string name;
    std::uint16_t versionNeeded = 0, flags = 0, method = 0;
    std::uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
    std::uint32_t externalAttributes = 0;
    std::string localName; // as the local header carries it
    std::string data;      // the stored or deflated bytes

    bool operator==(const ZipEntry&) const = default;
};

// Reads every entry through the central directory; times and extra fields are left out.
std::vector<ZipEntry> ReadEntries(const std::string& zip)
{
    std::vector<ZipEntry> entries;
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size())
        return entries;
    const std::uint16_t count = GetU16(zip, end + 10);
    std::size_t at = GetU32(zip, end + 16);
    for (int i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || GetU32(zip, at) != 0x02014b50)
            return {};
        ZipEntry e;
        e.versionNeeded = GetU16(zip, at + 6);
        e.flags = GetU16(zip, at + 8);
        e.method = GetU16(zip, at + 10);
        e.crc = GetU32(zip, at + 16);
        e.compressedSize = GetU32(zip, at + 20);
        e.uncompressedSize = GetU32(zip, at + 24);
        const std::size_t nameLength = GetU16(zip, at + 28);
        e.externalAttributes = GetU32(zip, at + 38);
        const std::size_t local = GetU32(zip, at + 42);
        e.name = zip.substr(at + 46, nameLength);
        if (local + 30 > zip.size() || GetU32(zip, local) != 0x04034b50)
            return {};
        const std::size_t localName = GetU16(zip, local + 26);
        const std::size_t localExtra = GetU16(zip, local + 28);
        e.localName = zip.substr(local + 30, localName);
        e.data = zip.substr(local + 30 + localName + localExtra, e.compressedSize);
        entries.push_back(std::move(e));
        at += 46 + nameLength + GetU16(zip, at + 30) + GetU16(zip, at + 32);
    }
    return entries;
}

TEST_F(ViewFixture, SavedContainersEqualThoseOfTheCommandLine)
{
    const std::filesystem::path windowOut = m_temp / "window";
    const std::filesystem::path cliOut = m_temp / "cli";
    std::filesystem::create_directories(windowOut);
    Repair(Samples());
    m_view->Destination()->SetWindowText(QString::fromStdString(windowOut.string()));
    m_view->ExtractMedia()->setChecked(false);
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());

    QProcess cli;
    cli.start(DECKMEND_CLI, QStringList{"--quiet", "--out", QString::fromStdString(cliOut.string())} + Samples());
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(cli.exitCode(), 2) << cli.readAllStandardError().toStdString();

    const std::vector<std::string> names = ListTree(windowOut);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(ListTree(cliOut), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<ZipEntry> fromWindow = ReadEntries(ReadFileBytes(windowOut / name));
        const std::vector<ZipEntry> fromCli = ReadEntries(ReadFileBytes(cliOut / name));
        ASSERT_GT(fromWindow.size(), 1u); // the reader found the entries
        ASSERT_EQ(fromWindow.size(), fromCli.size());
        for (std::size_t i = 0; i < fromWindow.size(); ++i) {
            EXPECT_EQ(fromWindow[i].name, fromCli[i].name) << i;
            EXPECT_EQ(fromWindow[i].localName, fromWindow[i].name);
            EXPECT_TRUE(fromWindow[i] == fromCli[i]) << fromWindow[i].name;
        }
        EXPECT_EQ(fromWindow.front().name, "mimetype");
    }
}

// Each row's accessible description says what the command line says of the
// same file, and the log tells each loss in red after the green line.
TEST_F(ViewFixture, EachRowTellsTheCommandLinesOutcome)
{
    Repair(Samples());
    QProcess cli;
    cli.start(DECKMEND_CLI, Samples());
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString(); // three files and the summary
    for (int row = 0; row < 3; ++row) {
        const QString path = Samples()[row];
        // A repaired file's line names its type between the path and the outcome; the row tells the outcome.
        const qsizetype colon = lines[row].indexOf(QStringLiteral(": "), path.size());
        ASSERT_TRUE(lines[row].startsWith(path) && colon >= 0) << lines[row].toStdString();
        const QString between = lines[row].mid(path.size(), colon - path.size());
        EXPECT_TRUE(between.isEmpty() || between == QStringLiteral(" (presentation)")) << between.toStdString();
        const QString outcome = lines[row].mid(colon + 2);
        EXPECT_EQ(List().item(row, 0)->data(Qt::AccessibleDescriptionRole).toString(), outcome) << row;
    }
    EXPECT_TRUE(lines[0].contains(QStringLiteral("repaired with losses"))) << lines[0].toStdString();

    // Lossy files: the green line, then their losses in red, before the separator.
    const QStringList log = m_view->Log()->toPlainText().split(u'\n');
    const qsizetype green = log.indexOf(Samples()[0] + QStringLiteral("  Repaired...."));
    ASSERT_GE(green, 0);
    EXPECT_TRUE(log[green + 1].startsWith(Samples()[0] + QStringLiteral(" pictures were lost")))
        << log[green + 1].toStdString();
}

// A save in which no file gets saved says so, with the warning icon.
TEST_F(ViewFixture, ASaveThatSavesNothingSaysSo)
{
    Repair(Samples());
    // Every work folder is gone: no container can be written.
    std::filesystem::remove_all(m_view->WorkRoot());
    const std::filesystem::path out = m_temp / "Tom's <b>talks</b> & more";
    std::filesystem::create_directories(out);
    m_view->Destination()->SetWindowText(QString::fromStdString(out.string()));
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    const auto boxes = m_boxes.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().m_style, 0x30u);
    EXPECT_TRUE(boxes.back().m_text.contains(QStringLiteral("no file could be saved")))
        << boxes.back().m_text.toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(out));

    // With the work folders back, every file is saved into the folder whose name
    // holds markup characters, and the notice's link leads there.
    Repair(Samples());
    m_view->OnStartSaveJob();
    ASSERT_TRUE(WaitForJob());
    for (const char* name :
         {"harbour-talk-cut-60.odp", "harbour-talk-no-directory.odp", "harbour-talk-zeroed-block.odp"})
        EXPECT_TRUE(std::filesystem::is_regular_file(out / (std::string("NOVRAK_") + name))) << name;
    const ScriptedMessageBox notice = m_boxes.Boxes().back();
    EXPECT_EQ(notice.m_style, 0x40u);
    EXPECT_TRUE(notice.m_text.contains(QStringLiteral("href='") +
                                       QString::fromStdU16String(platform::EscapeMarkup(platform::FromPath(out))) +
                                       QStringLiteral("'")))
        << notice.m_text.toStdString();
    EXPECT_FALSE(notice.m_text.contains(QStringLiteral("<b>talks")));
}

} // namespace
