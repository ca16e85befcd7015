// The repair job end to end: the exact order of window calls, files that cannot
// be opened, Stop, what the log and the row say of each kind of loss, failures
// of this machine, and what the work area holds afterwards.

#include "engine/EntryExtraction.h"
#include "engine/WorkArea.h"
#include "jobs/RepairJob.h"
#include "jobs/SaveJob.h"
#include "platform/FileSystem.h"
#include "tests/jobs/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kSep = std::string(85, '*') + "\r\n";
const std::string kRule = std::string(64, '_') + "\r\n\r\n";
const std::string kMimetype = "application/vnd.oasis.opendocument.presentation";
const std::string kContentStart =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\"><office:body><office:presentation>";
const std::string kContentEnd = "</office:presentation></office:body></office:document-content>";
const std::string kWholeContent = kContentStart + kContentEnd;

// The lines every repaired file's block begins with, up to the green one.
const std::vector<std::string> kRepairedBlock = {" file is open....\r\n", " file is extracted....\r\n",
                                                 " file is closed....\r\n", " preview of file is available....\r\n",
                                                 "  Repaired....\r\n"};

// Also tells the test of every progress position, e.g. to press Stop in the
// middle of a file's extraction.
class ProgressWatchingUi : public RecordingJobUi
{
public:
    using RecordingJobUi::RecordingJobUi;
    std::function<void(ProgressBar, int)> onProgress;

    void SetProgressPos(ProgressBar bar, int position) override
    {
        RecordingJobUi::SetProgressPos(bar, position);
        if (onProgress)
            onProgress(bar, position);
    }
};

class RepairJobTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = m_dir / name;
        WriteFileBytes(path, bytes);
        return path.string();
    }
    std::string Presentation(const std::string& name, int entries = 2)
    {
        ZipBytes z;
        z.Stored("mimetype", kMimetype);
        // A whole document, short as library-written ones are: its slides are kept.
        z.Deflated("content.xml", kWholeContent);
        for (int i = 1; i < entries; ++i)
            z.Deflated("Pictures/p" + std::to_string(i) + ".png", std::string(1000, static_cast<char>('a' + i)));
        z.CentralDirectory();
        return Write(name, z.Bytes());
    }
    JobThreadParams Params(RecordingJobUi& ui) { return JobThreadParams{&m_running, &ui, m_root, m_space}; }
    void Run(RecordingJobUi& ui)
    {
        StartRepairJob(ui, Params(ui));
        std::thread(RepairJobProc, Params(ui)).join();
        EXPECT_FALSE(m_running.load()) << "the job clears the flag at its end";
        // The thread may be released on this call, so it must come after every other.
        EXPECT_EQ(ui.calls.back(), "JobFinished");
        ui.calls.pop_back();
    }
    // The save job over the same list into destination.
    void Save(RecordingJobUi& ui, const fs::path& destination)
    {
        ui.destination = platform::FromPath(destination);
        ASSERT_TRUE(StartSaveJob(ui, Params(ui)));
        EXPECT_EQ(SaveJobProc(Params(ui)), 1);
    }

    TempDir m_dir;
    fs::path m_root = m_dir / "ImpTmp";
    std::atomic<bool> m_running{false};
    // The disk the salvage sees: empty for the file system's own.
    FreeSpaceCheck m_space;
};

// The whole script of a repair job over one clean file, call by call: each
// call is one blocking trip to the window thread. It protects the order the
// window depends on (the work area cleared with the preview blank before the
// flag is set, the row and the file's log lines told after its salvage, one
// call each; the flag cleared only after every control is back) and the number
// of trips a file costs.
TEST_F(RepairJobTest, OneRepairedFileCallsTheWindowInOrder)
{
    const std::string p = Presentation("talk.odp");
    RecordingJobUi ui({p});
    Run(ui);
    const std::vector<std::string> expected = {
        "SetHint Please wait while .odp file(s) are Repairing.... 19-30",
        "SetMenuFlag RepairAllowed off",
        "EnableControl RepairFiles off",
        "EnableControl RemoveFiles off",
        "EnableControl Stop on",
        "ShowControl Stop on",
        "EnableControl SelectFiles off",
        "SetMenuFlag SelectAllowed off",
        "SetPreviewState repairing",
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
        // the per-file bar follows the rows as the salvage goes
        "RestartEstimate file",
        "SetProgressRange file 0 3",
        "SetProgressPos file 0",
        "SetProgressPos file 0",
        "SetProgressPos file 1",
        "SetProgressPos file 2",
        "SetProgressPos file 3",
        // then the file's block in one call, and its row in one
        "AppendLines\n  " + p + " file is open....\r\n black\n  " + p + " file is extracted....\r\n black\n  " + p +
            " file is closed....\r\n black\n  " + p + " preview of file is available....\r\n black\n  " + p +
            "  Repaired....\r\n green\n  " + kSep + " black",
        "SetRow 0 repaired mark 1 repaired",
        "SetProgressPos total 1",
        // the end of the job
        "SetProgressPos total 1",
        "SetPreviewState select-file",
        "AppendLog Repairing process completed....\r\n black",
        "AppendLog " + kRule + " black",
        "EnableControl SelectFiles on",
        "SetMenuFlag SelectAllowed on",
        "ShowControl Stop off",
        "SetMenuFlag SaveAllowed on",
        "EnableControl Browse on",
        "EnableControl Save on",
        "EnableControl ExtractMedia on",
        "EnableControl DestinationEdit on",
        "SetMenuFlag RepairAllowed on",
        "EnableControl RepairFiles on",
        "EnableControl RemoveFiles on",
        "SetHint Click item in the list to see the preview in right side.\nClick Browse folder to select "
        "destination path.\nClick Save.... to save .odp file(s) 6-22 62-76 110-118 127-132",
        "ShowProgressRows 00",
    };
    EXPECT_EQ(ui.calls, expected);
    EXPECT_TRUE(fs::is_regular_file(m_root / "talk.odp0/Pictures/p1.png"));
}

TEST_F(RepairJobTest, EmptyListStillRunsTheWholeJob)
{
    RecordingJobUi ui;
    Run(ui);
    EXPECT_EQ(ui.log, (std::vector<std::string>{"Repairing process completed....\r\n", kRule}));
    EXPECT_EQ(ui.calls.back(), "ShowProgressRows 00");
}

TEST_F(RepairJobTest, UnopenableFileInTheMiddle)
{
    const std::string a = Presentation("a.odp");
    // Named with markup characters: the box names the file, escaped.
    const std::string missing = (m_dir / "gone & <i>.odp").string();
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
    EXPECT_EQ(ui.messages, std::vector<std::string>{(m_dir / "gone &#38; &#60;i&#62;.odp").string() +
                                                    "<br>No such file or directory"});
    EXPECT_EQ(ui.logColours[6], kLogRed) << ui.log[6];
    EXPECT_EQ(ui.outcomes, (std::vector<std::string>{"repaired",
                                                     "not repaired: could not be opened: No such file or "
                                                     "directory",
                                                     "repaired"}));
    EXPECT_EQ(ui.rows[0].image, RowImageRepaired);
    EXPECT_EQ(ui.rows[0].mark, 1);
    EXPECT_EQ(ui.rows[1].image, RowImageFailed) << "its old work folder is gone";
    EXPECT_EQ(ui.rows[1].mark, 0);
    EXPECT_EQ(ui.rows[2].mark, 1);
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(m_root))
        folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"a.odp0", "c.odp2"}));
}

TEST_F(RepairJobTest, StopDuringTheSecondOfFourFiles)
{
    std::vector<std::string> paths;
    for (const char* name : {"1.odp", "2.odp", "3.odp", "4.odp"})
        paths.push_back(Presentation(name, 3));
    ProgressWatchingUi ui(paths);
    ui.messageAnswer = kAnswerYes;
    // Once the second file's first row, its mimetype, is written.
    ui.onProgress = [&](ProgressBar bar, int) {
        std::error_code ec;
        if (bar == ProgressBar::File && m_running.load() && fs::exists(m_root / "2.odp1/mimetype", ec)) {
            // As the window does on Yes: the flag of the job that asked is cleared.
            ASSERT_TRUE(AskToStop(ui));
            m_running = false;
        }
    };
    Run(ui);
    // Its extraction was cut short, so its work folder holds what was written
    // before the stop, and the log says what it lacks after the green line.
    std::vector<std::string> second = kRepairedBlock;
    second.push_back(
        " extraction was stopped by the user: the repaired file lacks the entries not yet extracted....\r\n");
    second.push_back(" its slides could not be salvaged: the repaired file opens as one empty slide....\r\n");
    EXPECT_EQ(ui.LogFor(paths[1]), second);
    EXPECT_EQ(ui.outcomes[1],
              "repaired with losses: slides replaced by an empty slide, stopped before every part was extracted");
    EXPECT_TRUE(fs::exists(m_root / "2.odp1/mimetype"));
    EXPECT_FALSE(fs::exists(m_root / "2.odp1/Pictures/p2.png"));
    for (int i : {2, 3}) {
        EXPECT_EQ(ui.LogFor(paths[static_cast<std::size_t>(i)]),
                  (std::vector<std::string>{" file is not extracting as process has been stop by the user.... \r\n",
                                            " not Repaired....\r\n"}));
        EXPECT_EQ(ui.rows[static_cast<std::size_t>(i)].image, RowImageStopped);
        EXPECT_EQ(ui.rows[static_cast<std::size_t>(i)].mark, 0);
        EXPECT_EQ(ui.outcomes[static_cast<std::size_t>(i)], "not repaired: stopped");
    }
    EXPECT_EQ(ui.rows[1].mark, 1);
    EXPECT_EQ(ui.log.size(), 6u + 8u + 3u + 3u + 2u);
    EXPECT_EQ(ui.log[ui.log.size() - 3], kSep);
    // The total bar shows every file, also after the stop.
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "SetProgressPos total 4"), ui.calls.end());
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "EnableControl Stop off"), ui.calls.end());
}

TEST_F(RepairJobTest, StopAnsweredNoChangesNothing)
{
    RecordingJobUi ui;
    ui.messageAnswer = kAnswerNo;
    EXPECT_FALSE(AskToStop(ui));
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message Are you sure to stop the running process? question"});
}

TEST_F(RepairJobTest, RunningAgainStartsFromAnEmptyWorkArea)
{
    const std::string a = Presentation("a.odp");
    RecordingJobUi ui({a});
    Run(ui);
    WriteFileBytes(m_root / "a.odp0/left-over.txt", "old");
    fs::create_directory(m_root / "stale0");
    ui.calls.clear();
    Run(ui);
    EXPECT_FALSE(fs::exists(m_root / "a.odp0/left-over.txt"));
    EXPECT_FALSE(fs::exists(m_root / "stale0"));
    EXPECT_TRUE(fs::exists(m_root / "a.odp0/mimetype"));
    EXPECT_EQ(ui.calls.front(), "SetPreviewState blank") << "clearing blanks the preview first";
}

TEST(WorkArea, NamesAndClearing)
{
    EXPECT_EQ(WorkFolderOf("/r", u"/docs/x/talk.odp", 2), fs::path("/r/talk.odp2"));
    EXPECT_EQ(FileNameOf(u"C:\\docs\\talk.odp"), u"talk.odp");

    TempDir dir;
    fs::create_directories(dir / "top/a/b/c");
    WriteFileBytes(dir / "top/a/b/c/f", "1");
    WriteFileBytes(dir / "top/.hidden", "2");
    fs::create_directory(dir / "precious");
    WriteFileBytes(dir / "precious/keep", "3");
    fs::create_directory_symlink(dir / "precious", dir / "top/a/link");
    DeleteFolderTree(dir / "top");
    EXPECT_TRUE(fs::is_directory(dir / "top"));
    EXPECT_TRUE(fs::is_empty(dir / "top"));
    EXPECT_EQ(ReadFileBytes(dir / "precious/keep"), "3") << "a link is removed, never followed";
}

// What the log says of files the catalogue's lines alone would call repaired.
TEST_F(RepairJobTest, OutcomeFaultsAreReportedAsTheyAre)
{
    const std::string text = Write("notes.odp", "This is a text file, not a presentation.\n");
    ZipBytes noContent;
    noContent.Stored("mimetype", kMimetype);
    noContent.Deflated("styles.xml",
                       "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>");
    const std::string slidesLost = Write("lost.odp", noContent.Bytes());
    // With the position appended, this name is longer than a file name may be:
    // its work folder takes a shorter name.
    const std::string longName = Write(std::string(251, 'l') + ".odp", noContent.Bytes());

    RecordingJobUi ui({text, slidesLost, longName});
    Run(ui);

    EXPECT_EQ(ui.LogFor(text), (std::vector<std::string>{
                                   " file is open....\r\n", " file is extracted....\r\n", " file is closed....\r\n",
                                   " nothing could be salvaged, the file holds no entry of a presentation....\r\n",
                                   " not Repaired....\r\n"}));
    EXPECT_EQ(ui.rows[0].image, RowImageFailed);
    EXPECT_EQ(ui.rows[0].mark, 0);
    EXPECT_EQ(ui.outcomes[0], "nothing could be salvaged: no part of a presentation found");
    EXPECT_FALSE(fs::exists(m_root / "notes.odp0")) << "no work folder is left";

    const std::vector<std::string> lost = ui.LogFor(slidesLost);
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ(lost.back(), " its slides could not be salvaged: the repaired file opens as one empty slide....\r\n");
    EXPECT_EQ(ui.rows[1].mark, 1) << "its pictures and styles were salvaged";
    EXPECT_EQ(ui.outcomes[1], "repaired with losses: slides replaced by an empty slide");

    const std::vector<std::string> longLines = ui.LogFor(longName);
    EXPECT_EQ(std::count(longLines.begin(), longLines.end(), "  Repaired....\r\n"), 1) << longLines.back();
    EXPECT_EQ(longLines.back(), lost.back());
    EXPECT_EQ(ui.rows[2].mark, 1);
    EXPECT_EQ(ui.outcomes[2], "repaired with losses: slides replaced by an empty slide");
    EXPECT_TRUE(fs::is_directory(WorkFolderOf(m_root, platform::FromUtf8(longName), 2)));

    // Every red line belongs to a file that lost something.
    for (std::size_t i = 0; i < ui.log.size(); ++i) {
        if (ui.logColours[i] == kLogRed) {
            EXPECT_TRUE(ui.log[i].rfind(text, 0) == 0 || ui.log[i].rfind(slidesLost, 0) == 0 ||
                        ui.log[i].rfind(longName, 0) == 0);
        }
    }
}

// A repaired file's block: the green line first, then one red line per kind of
// loss; the row's outcome names the same losses.
TEST_F(RepairJobTest, EachKindOfLossGetsARedLineAfterTheGreenOne)
{
    // A picture the slide shows that the package lacks: an empty one stands in.
    ZipBytes missingPicture;
    missingPicture.Stored("mimetype", kMimetype)
        .Deflated("content.xml",
                  kContentStart +
                      "<draw:page draw:name=\"p1\"><draw:frame><draw:image xlink:href=\"Pictures/p.png\"/>"
                      "</draw:frame></draw:page>" +
                      kContentEnd)
        .CentralDirectory();

    // Three slides; the file ends inside the third.
    std::string slides = kContentStart;
    for (int i = 1; i <= 3; ++i)
        slides += "<draw:page draw:name=\"p" + std::to_string(i) + "\">" + std::string(4000, 'x') + "</draw:page>";
    slides += kContentEnd;
    ZipBytes cut;
    cut.Stored("mimetype", kMimetype).Stored("content.xml", slides);

    // The same cut, after a picture whose CRC-32 is wrong.
    LocalHeaderFields picture;
    picture.name = "Pictures/a.png";
    picture.method = 0;
    picture.crc = 12345;
    picture.compressedSize = picture.uncompressedSize = 4;
    ZipBytes cutAndMismatch;
    cutAndMismatch.Stored("mimetype", kMimetype).Local(picture, "\x89PNG").Stored("content.xml", slides);

    const std::string kPictureLine =
        " pictures were lost and the repaired file shows them empty: Pictures/p.png....\r\n";
    const std::string kSlidesLine = " 2 slides kept, the rest was lost....\r\n";
    const std::string kChecksumLine = " entries did not match their checksum and were kept as they are, they may "
                                      "show damage: Pictures/a.png....\r\n";
    const struct
    {
        std::string file;
        std::string bytes;
        std::vector<std::string> redLines;
        std::string outcome;
    } cases[] = {
        {"intact.odp", ReadFileBytes(Presentation("intact.odp")), {}, "repaired"},
        {"picture.odp",
         missingPicture.Bytes(),
         {kPictureLine},
         "repaired with losses: 1 picture replaced by an empty one"},
        {"cut.odp",
         cut.Bytes().substr(0, cut.Size() - 2000),
         {kSlidesLine},
         "repaired with losses: slides after "
         "slide 2 lost"},
        {"both.odp",
         cutAndMismatch.Bytes().substr(0, cutAndMismatch.Size() - 2000),
         {kSlidesLine, kChecksumLine},
         "repaired with losses: slides after slide 2 lost, 1 part damaged (checksum)"},
    };
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(Write(c.file, c.bytes));
    RecordingJobUi ui(paths);
    Run(ui);

    ASSERT_EQ(ui.outcomes.size(), std::size(cases));
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        const auto& c = cases[row];
        std::vector<std::string> expected = kRepairedBlock;
        expected.insert(expected.end(), c.redLines.begin(), c.redLines.end());
        EXPECT_EQ(ui.LogFor(paths[row]), expected) << c.file;
        const auto green = std::find(ui.log.begin(), ui.log.end(), paths[row] + "  Repaired....\r\n");
        ASSERT_NE(green, ui.log.end()) << c.file;
        const auto at = static_cast<std::size_t>(green - ui.log.begin());
        EXPECT_EQ(ui.logColours[at], kLogGreen) << c.file;
        for (std::size_t k = 1; k <= c.redLines.size(); ++k)
            EXPECT_EQ(ui.logColours[at + k], kLogRed) << c.file << " line " << k;
        EXPECT_EQ(ui.log[at + c.redLines.size() + 1], kSep) << c.file;
        EXPECT_EQ(ui.outcomes[row], c.outcome) << c.file;
        EXPECT_EQ(ui.rows[row].image, RowImageRepaired) << c.file;
        EXPECT_EQ(ui.rows[row].mark, 1) << c.file;
    }
    EXPECT_TRUE(fs::is_regular_file(m_root / "picture.odp1/Pictures/p.png"));
    EXPECT_EQ(fs::file_size(m_root / "picture.odp1/Pictures/p.png"), 0u);
}

// A failure of this machine during the salvage (here the free-space reserve,
// before the first entry and after it) repairs nothing: the file's red failure
// line, " not Repaired....", a plain row; a later save of that row writes
// nothing, so an earlier container of its name stays as it was.
TEST_F(RepairJobTest, FailureOfThisMachineRepairsNothingAndTheSaveKeepsTheEarlierContainer)
{
    const struct
    {
        const char* name;
        bool mimetypeFirst; // the disk is "full" once the mimetype is written, not before
        std::string entry;  // the entry the reserve stopped
    } cases[] = {{"first.odp", false, "mimetype"}, {"later.odp", true, "content.xml"}};
    const char* tmpDir = std::getenv("TMPDIR");
    const std::string full =
        "the work area's file system (TMPDIR=" + std::string(tmpDir != nullptr && *tmpDir != '\0' ? tmpDir : "/tmp") +
        ") is full; free some space there or set TMPDIR to another place";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Presentation(c.name);
        RecordingJobUi ui({path});
        const fs::path mimetype = m_root / (std::string(c.name) + "0") / "mimetype";
        m_space = [&](int, std::uint64_t) {
            std::error_code ec;
            return c.mimetypeFirst && fs::file_size(mimetype, ec) != kMimetype.size() ? 0 : ENOSPC;
        };
        Run(ui);
        m_space = {};
        EXPECT_EQ(ui.LogFor(path),
                  (std::vector<std::string>{
                      " file is open....\r\n", " file is extracted....\r\n", " file is closed....\r\n",
                      " entry " + c.entry + " was left out, as " + full + "....\r\n", " not Repaired....\r\n"}));
        const auto red = std::find(ui.log.begin(), ui.log.end(), path + " not Repaired....\r\n");
        ASSERT_NE(red, ui.log.end());
        const auto at = static_cast<std::size_t>(red - ui.log.begin());
        EXPECT_EQ(ui.logColours[at - 1], kLogRed);
        EXPECT_EQ(ui.logColours[at], kLogRed);
        EXPECT_EQ(ui.log[at + 1], kSep);
        EXPECT_EQ(ui.rows[0].image, RowImageFailed);
        EXPECT_EQ(ui.rows[0].mark, 0);
        if (c.mimetypeFirst) {
            EXPECT_TRUE(fs::exists(mimetype)) << "its work folder holds a part, which no save may pack";
        }
        EXPECT_EQ(ui.outcomes, std::vector<std::string>{"not repaired: " + full});

        const fs::path destination = m_dir / (std::string(c.name) + "-saved");
        fs::create_directory(destination);
        const fs::path earlier = destination / ("NOVRAK_" + std::string(c.name));
        const std::string earlierBytes = ReadFileBytes(path) + "an earlier good container";
        WriteFileBytes(earlier, earlierBytes);
        Save(ui, destination);
        EXPECT_EQ(ReadFileBytes(earlier), earlierBytes);
        EXPECT_EQ(ListTree(destination), std::vector<std::string>{earlier.filename().string()});
        EXPECT_EQ(ui.LogFor(path), std::vector<std::string>{" cannot be saved,as it is not Repaired.\r\n"});
        EXPECT_EQ(ui.noticeStyles, std::vector<unsigned>{kStyleWarningOk});
    }
}

} // namespace
