// The repair job end to end: the exact order of window calls, files that cannot
// be opened, Stop, and what the work area holds afterwards.

#include "engine/RepairJob.h"
#include "engine/WorkArea.h"
#include "tests/engine/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The separator logged after each file's result: 85 asterisks and CRLF.
const std::string kSep = std::string(85, '*') + "\r\n";
// The rule that closes the log after the completion line: 64 underscores and two CRLFs.
const std::string kRule = std::string(64, '_') + "\r\n\r\n";
// The smallest whole content.xml: a presentation with an empty body.
const std::string kWholeContent =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "office:version=\"1.2\"><office:body><office:presentation/></office:body></office:document-content>";

// Each test points the work root at ImpTmp inside its own temporary folder. `m_running` is the
// flag shared by the starter, the worker and StopJob.
class RepairJobTest : public ::testing::Test
{
protected:
    // Work folders are created under m_dir/ImpTmp, which is why tests check paths such as
    // ImpTmp/talk.odp0.
    void SetUp() override { SetWorkRoot(m_dir / "ImpTmp"); }
    // Puts the work root back to an empty path, so the next test does not reuse this folder.
    void TearDown() override { SetWorkRoot({}); }

    // Writes a container holding mimetype, content.xml and entries - 1 pictures p1.png, p2.png and
    // so on. The default of 2 gives three entries, which matches "SetProgressRange file 0 3" in
    // the first test.
    std::string Presentation(const std::string& name, int entries = 2)
    {
        ZipBytes z;
        z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
        // A whole document, short as library-written ones are: its slides are kept.
        z.Deflated("content.xml", kWholeContent);
        for (int i = 1; i < entries; ++i)
            z.Deflated("Pictures/p" + std::to_string(i) + ".png", std::string(1000, static_cast<char>('a' + i)));
        z.CentralDirectory();
        const fs::path path = m_dir / name;
        WriteFileBytes(path, z.Bytes());
        return path.string();
    }
    // StartRepairJob runs on the calling thread, so its calls come first in the recorded list.
    // RepairJobProc then runs on a new thread that is joined at once, so every recorded call comes
    // before the checks below.
    void Run(RecordingJobUi& ui)
    {
        JobThreadParams params{&m_running, &ui};
        StartRepairJob(ui, params);
        std::thread(RepairJobProc, params).join();
        EXPECT_FALSE(m_running.load()) << "the job clears the flag at its end";
        // The thread may be released on this call, so it must come after every other.
        EXPECT_EQ(ui.calls.back(), "JobFinished");
        // Dropped so the tests' expected lists can leave out the final JobFinished.
        ui.calls.pop_back();
    }

    TempDir m_dir;
    std::atomic<bool> m_running{false};
};

TEST_F(RepairJobTest, OneRepairedFileCallsTheWindowInOrder)
{
    const std::string p = Presentation("talk.odp");
    RecordingJobUi ui({p});
    Run(ui);
    // Each AppendLog entry ends with the line's colour. The file's work folder is named after the
    // file plus its row index, e.g. talk.odp0.
    const std::vector<std::string> expected = {
        "SetHint Please wait while .odp file(s) are Repairing.... 19-30",
        "SetMenuFlag 1 0",
        "EnableControl 2 0",
        "EnableControl 1 0",
        "EnableControl 3 1",
        "ShowControl 3 1",
        "EnableControl 0 0",
        "SetMenuFlag 0 0",
        "SetPreviewState 2",
        "ClearLog",
        "SetProgressPos file 0",
        "SetProgressPos total 0",
        // the worker
        "FileCount",
        "ShowProgressRows 11",
        "RestartEstimate total",
        "SetProgressRange total 0 1",
        "SetProgressPos total 0",
        "FilePath 0",
        "ClearEntries",
        "AppendLog " + p + " file is open....\r\n 0",
        "AppendLog " + p + " file is extracted....\r\n 0",
        "AppendLog " + p + " file is closed....\r\n 0",
        "RestartEstimate file",
        "SetProgressRange file 0 3",
        "SetProgressPos file 0",
        "SetProgressPos file 0",
        "SetProgressPos file 1",
        "SetProgressPos file 2",
        "SetProgressPos file 3",
        "SetFileRow 0 1",
        "AppendLog " + p + " preview of file is available....\r\n 0",
        "AppendLog " + p + "  Repaired....\r\n 39168",
        "AppendLog " + kSep + " 0",
        "SetRepairedMark 0 1",
        "SetProgressPos total 1",
        // the end of the job
        "SetProgressPos total 1",
        "SetPreviewState 3",
        "AppendLog Repairing process completed....\r\n 0",
        "AppendLog " + kRule + " 0",
        "EnableControl 0 1",
        "SetMenuFlag 0 1",
        "ShowControl 3 0",
        "SetMenuFlag 2 1",
        "EnableControl 4 1",
        "EnableControl 5 1",
        "EnableControl 6 1",
        "EnableControl 7 1",
        "SetMenuFlag 1 1",
        "EnableControl 2 1",
        "EnableControl 1 1",
        "SetHint Click item in the list to see the preview in right side.\nClick Browse folder to select "
        "destination path.\nClick Save.... to save .odp file(s) 6-22 62-76 110-118 127-132",
        "ShowProgressRows 00",
    };
    EXPECT_EQ(ui.calls, expected);
    EXPECT_TRUE(fs::is_regular_file(m_dir / "ImpTmp/talk.odp0/Pictures/p1.png"));
}

TEST_F(RepairJobTest, EmptyListStillRunsTheWholeJob)
{
    RecordingJobUi ui;
    Run(ui);
    // Even with no files, the completion line and the rule are logged.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"Repairing process completed....\r\n", kRule}));
    EXPECT_EQ(ui.calls.back(), "ShowProgressRows 00");
}

TEST_F(RepairJobTest, UnopenableFileInTheMiddle)
{
    const std::string a = Presentation("a.odp");
    const std::string missing = (m_dir / "gone.odp").string();
    const std::string c = Presentation("c.odp");
    RecordingJobUi ui({a, missing, c});
    // As after an earlier run that repaired it.
    ui.rows[1].image = RowImageRepaired;
    ui.rows[1].mark = 1;
    Run(ui);
    const std::vector<std::string> expectedLog = {a + " file is open....\r\n",
                                                  a + " file is extracted....\r\n",
                                                  a + " file is closed....\r\n",
                                                  a + " preview of file is available....\r\n",
                                                  a + "  Repaired....\r\n",
                                                  kSep,
                                                  missing + " extraction of file failed....\r\n",
                                                  c + " file is open....\r\n",
                                                  c + " file is extracted....\r\n",
                                                  c + " file is closed....\r\n",
                                                  c + " preview of file is available....\r\n",
                                                  c + "  Repaired....\r\n",
                                                  kSep,
                                                  "Repairing process completed....\r\n",
                                                  kRule};
    EXPECT_EQ(ui.log, expectedLog);
    // The message shows the system's error text for the file that could not be opened.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No such file or directory"});
    EXPECT_EQ(ui.rows[0].image, RowImageRepaired);
    EXPECT_EQ(ui.rows[0].mark, 1);
    EXPECT_EQ(ui.rows[1].image, RowImagePlain) << "its old work folder is gone";
    EXPECT_EQ(ui.rows[1].mark, 0);
    EXPECT_EQ(ui.rows[2].mark, 1);
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(m_dir / "ImpTmp"))
        folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    // Folder names end with the row index: a is row 0 and c is row 2. The missing file at row 1
    // gets no folder.
    EXPECT_EQ(folders, (std::vector<std::string>{"a.odp0", "c.odp2"}));
}

TEST_F(RepairJobTest, StopDuringTheSecondOfFourFiles)
{
    std::vector<std::string> paths;
    for (const char* name : {"1.odp", "2.odp", "3.odp", "4.odp"})
        paths.push_back(Presentation(name, 3));
    RecordingJobUi ui(paths);
    // Lets StopJob's confirmation message be answered yes.
    ui.messageAnswer = kAnswerYes;
    // Runs on the worker thread inside AppendLog, so the stop lands just after the second file's
    // "open" line, while that file is still being processed.
    ui.onLog = [&](const std::string& line) {
        if (line == paths[1] + " file is open....\r\n") {
            EXPECT_TRUE(StopJob(ui, m_running));
        }
    };
    Run(ui);
    // Its scan was cut short, so its work folder holds what was found before the
    // stop, and the log says what it lacks.
    const auto second = ui.LogFor(paths[1]);
    // The second file still completes its steps after the stop, then gets two extra lines saying
    // what it lacks.
    EXPECT_EQ(second,
              (std::vector<std::string>{
                  " file is open....\r\n", " file is extracted....\r\n", " file is closed....\r\n",
                  " preview of file is available....\r\n", "  Repaired....\r\n",
                  " extraction was stopped by the user: the repaired file lacks the entries not yet extracted....\r\n",
                  " its slides could not be salvaged: the repaired file opens as one empty slide....\r\n"}));
    for (int i : {2, 3}) {
        EXPECT_EQ(ui.LogFor(paths[static_cast<std::size_t>(i)]),
                  (std::vector<std::string>{" file is not extracting as process has been stop by the user.... \r\n",
                                            " not Repaired....\r\n"}));
        EXPECT_EQ(ui.rows[static_cast<std::size_t>(i)].image, RowImageNotRepaired);
        EXPECT_EQ(ui.rows[static_cast<std::size_t>(i)].mark, 0);
    }
    EXPECT_EQ(ui.rows[1].mark, 1);
    // File 1 logs 6 lines: five plus the separator. File 2 logs 8: seven plus the separator. Files
    // 3 and 4 log 3 each: two plus the separator. The completion line and the rule add 2 more.
    EXPECT_EQ(ui.log.size(), 6u + 8u + 3u + 3u + 2u);
    // The last file's separator sits just before the completion line and the rule.
    EXPECT_EQ(ui.log[ui.log.size() - 3], kSep);
    // The total bar shows every file, also after the stop.
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "SetProgressPos total 4"), ui.calls.end());
    // The Stop control (number 3) is disabled again at the end of the job.
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "EnableControl 3 0"), ui.calls.end());
}

TEST_F(RepairJobTest, StopAnsweredNoChangesNothing)
{
    RecordingJobUi ui;
    ui.messageAnswer = kAnswerNo;
    // Set by hand: no job runs in this test, only the confirmation is asked.
    m_running = true;
    EXPECT_FALSE(StopJob(ui, m_running));
    EXPECT_TRUE(m_running.load());
    // Only the message is shown: nothing else is called when the answer is no.
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message Are you sure to stop the running process? 36"});
}

TEST_F(RepairJobTest, RunningAgainStartsFromAnEmptyWorkArea)
{
    const std::string a = Presentation("a.odp");
    RecordingJobUi ui({a});
    Run(ui);
    // Leaves a stray file in a kept work folder and a folder no file owns, so the test can check
    // both are removed.
    WriteFileBytes(m_dir / "ImpTmp/a.odp0/left-over.txt", "old");
    fs::create_directory(m_dir / "ImpTmp/stale0");
    // Cleared so that front() is the second run's first call.
    ui.calls.clear();
    Run(ui);
    EXPECT_FALSE(fs::exists(m_dir / "ImpTmp/a.odp0/left-over.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "ImpTmp/stale0"));
    EXPECT_TRUE(fs::exists(m_dir / "ImpTmp/a.odp0/mimetype"));
    EXPECT_EQ(ui.calls.front(), "SetPreviewState 6") << "clearing blanks the preview first";
}

TEST(WorkArea, NamesAndClearing)
{
    // The work folder joins the root with the file's name and its index: "/r" with talk.odp and 2
    // gives /r/talk.odp2.
    EXPECT_EQ(WorkFolderOf("/r", u"/docs/x/talk.odp", 2), fs::path("/r/talk.odp2"));
    // Backslashes also count as separators, so the name is found in a Windows path.
    EXPECT_EQ(FileNameOf(u"C:\\docs\\talk.odp"), u"talk.odp");

    TempDir dir;
    fs::create_directories(dir / "top/a/b/c");
    WriteFileBytes(dir / "top/a/b/c/f", "1");
    WriteFileBytes(dir / "top/.hidden", "2");
    fs::create_directory(dir / "precious");
    WriteFileBytes(dir / "precious/keep", "3");
    // A link inside the tree points at a folder outside it; the folder's contents must survive.
    fs::create_directory_symlink(dir / "precious", dir / "top/a/link");
    DeleteFolderTree(dir / "top");
    // The tree is emptied, but the top folder itself is kept.
    EXPECT_TRUE(fs::is_directory(dir / "top"));
    EXPECT_TRUE(fs::is_empty(dir / "top"));
    EXPECT_EQ(ReadFileBytes(dir / "precious/keep"), "3") << "a link is removed, never followed";
}

// What the log says of files the catalogue's lines alone would call repaired.
TEST_F(RepairJobTest, OutcomeFaultsAreReportedAsTheyAre)
{
    const std::string text = (m_dir / "notes.odp").string();
    // Not a zip at all, so no entry can be salvaged.
    WriteFileBytes(text, "This is a text file, not a presentation.\n");
    ZipBytes noContent;
    noContent.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    noContent.Deflated("styles.xml", "<office:document-styles/>");
    // A container with styles but no content.xml: its slides are lost, but the rest is salvaged.
    const std::string slidesLost = (m_dir / "lost.odp").string();
    WriteFileBytes(slidesLost, noContent.Bytes());
    // With the position appended, this name is longer than a file name may be.
    const std::string longName = (m_dir / (std::string(251, 'l') + ".odp")).string();
    WriteFileBytes(longName, noContent.Bytes());

    RecordingJobUi ui({text, slidesLost, longName});
    Run(ui);

    EXPECT_EQ(ui.LogFor(text), (std::vector<std::string>{
                                   " file is open....\r\n", " file is extracted....\r\n", " file is closed....\r\n",
                                   " nothing could be salvaged, the file holds no entry of a presentation....\r\n",
                                   " not Repaired....\r\n"}));
    EXPECT_EQ(ui.rows[0].image, RowImagePlain);
    EXPECT_EQ(ui.rows[0].mark, 0);
    // Nothing was salvaged, so the file's work folder is not left behind.
    EXPECT_FALSE(fs::exists(m_dir / "ImpTmp" / "notes.odp0")) << "no work folder is left";

    const std::vector<std::string> lost = ui.LogFor(slidesLost);
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ(lost.back(), " its slides could not be salvaged: the repaired file opens as one empty slide....\r\n");
    EXPECT_EQ(ui.rows[1].mark, 1) << "its pictures and styles were salvaged";

    const std::vector<std::string> longLines = ui.LogFor(longName);
    EXPECT_EQ(std::count(longLines.begin(), longLines.end(), "  Repaired....\r\n"), 0) << "never a green Repaired";
    EXPECT_NE(std::find(longLines.begin(), longLines.end(),
                        " its work folder could not be created: File name too long....\r\n"),
              longLines.end());
    EXPECT_EQ(ui.rows[2].mark, 0);

    // Every red line belongs to a file that lost something.
    for (std::size_t i = 0; i < ui.log.size(); ++i) {
        if (ui.logColours[i] == kLogRed) {
            EXPECT_TRUE(ui.log[i].rfind(text, 0) == 0 || ui.log[i].rfind(slidesLost, 0) == 0 ||
                        ui.log[i].rfind(longName, 0) == 0);
        }
    }
}

TEST_F(RepairJobTest, PartlyKeptSlidesAndChecksumMismatchesGetTheirLines)
{
    // Three slides; the file ends inside the third, and a picture's CRC-32 is wrong.
    std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><office:body><office:presentation>";
    for (int i = 1; i <= 3; ++i)
        content += "<draw:page draw:name=\"p" + std::to_string(i) + "\">" + std::string(4000, 'x') + "</draw:page>";
    content += "</office:presentation></office:body></office:document-content>";
    LocalHeaderFields picture;
    picture.name = "Pictures/a.png";
    picture.method = 0;
    picture.crc = 12345;
    // The CRC-32 is set by hand rather than computed from the four stored bytes.
    picture.compressedSize = picture.uncompressedSize = 4;
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation").Local(picture, "\x89PNG");
    z.Stored("content.xml", content);
    const std::string cut = (m_dir / "cut.odp").string();
    // There is no central directory, so cutting the last 2000 bytes removes the closing tags and
    // about 1936 bytes of the third page's 4000 x's. The cut falls inside the third slide.
    WriteFileBytes(cut, z.Bytes().substr(0, z.Size() - 2000));

    RecordingJobUi ui({cut});
    Run(ui);
    const std::vector<std::string> lines = ui.LogFor(cut);
    ASSERT_GE(lines.size(), 3u);
    // The slide-loss line comes second to last, just before the checksum line.
    EXPECT_EQ(lines[lines.size() - 2], " 2 slides kept, the rest was lost....\r\n");
    EXPECT_EQ(lines.back(), " entries did not match their checksum and were kept as they are, they may show "
                            "damage: Pictures/a.png....\r\n");
    ASSERT_EQ(ui.extractions.size(), 1u);
    EXPECT_EQ(ui.extractions[0].content, ContentState::Partial);
    EXPECT_EQ(ui.rows[0].mark, 1);
}

} // namespace
