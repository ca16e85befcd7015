// The save job: containers and media folders in the destination, the log, Stop,
// and failures that must neither lie nor destroy an earlier file.

#include "engine/ReportLog.h"
#include "engine/Salvage.h"
#include "engine/SalvageOutcome.h"
#include "engine/SaveContainer.h"
#include "engine/WorkArea.h"
#include "jobs/SaveJob.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/jobs/RecordingJobUi.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Separator line of 85 asterisks and a CR LF pair. UnrepairedFileInTheMiddle expects it in the log
// directly after an unrepaired file's red line.
const std::string kSep = std::string(85, '*') + "\r\n";

// The names of a container's entries, read from its central directory.
std::vector<std::string> EntryNames(const std::string& zip)
{
    std::vector<std::string> names;
    // A string shorter than the 22-byte ZIP end-of-central-directory record yields an empty list
    // instead of reading before its start.
    if (zip.size() < 22)
        return names;
    // The end record is taken to be exactly the last 22 bytes, so this reader expects containers
    // written without an archive comment.
    const std::size_t end = zip.size() - 22;
    // The ZIP end-of-central-directory signature, checked so a container in another layout fails
    // here rather than giving wrong names.
    EXPECT_EQ(GetU32(zip, end), 0x06054B50u);
    // Offset 16 of the end record holds where the central directory begins. Offset 10 holds its
    // entry count, which the loop reads again on each test.
    std::size_t p = GetU32(zip, end + 16);
    for (int i = 0; i < GetU16(zip, end + 10); ++i) {
        EXPECT_EQ(GetU32(zip, p), 0x02014B50u);
        // Each central directory header is 46 fixed bytes followed by the name, the extra field
        // and the comment. Their lengths at offsets 28, 30 and 32 give the step to the next
        // header. For "content.xml" with no extra field and no comment, p advances by 46 + 11 =
        // 57.
        const std::uint16_t n = GetU16(zip, p + 28);
        names.push_back(zip.substr(p + 46, n));
        p += 46 + n + GetU16(zip, p + 30) + GetU16(zip, p + 32);
    }
    // Sorting makes the comparisons independent of the order the writer stored entries in. In byte
    // order "Pictures/..." comes before "content.xml" and "mimetype", which is why the
    // expectations list it first.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary directory holding the work root "ImpTmp" and the destination
// "dest". m_ui records every call, log line, row and notice the job produces. m_running is the
// busy flag that StartSaveJob sets and the job clears.
class SaveJobTest : public ::testing::Test
{
protected:
    // Only the destination is created here; the work root appears when List creates the first work
    // folder inside it.
    void SetUp() override { fs::create_directory(m_dest); }

    // Lists the files, marks them repaired and fills their work folders by hand.
    void List(const std::vector<std::pair<std::string, std::vector<std::string>>>& files)
    {
        // Each row's work folder is found by WorkFolderOf from the work root, the row's full path
        // and its index in this list.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string path = (m_dir / files[i].first).string();
            // Every listed row starts with the repaired image and mark 1. Tests set mark to 0 to
            // make a row count as not repaired.
            m_ui.rows.push_back(RecordingJobUi::Row{platform::FromUtf8(path), RowImageRepaired, 1});
            const fs::path work = WorkFolderOf(m_root, m_ui.rows.back().path, static_cast<int>(i));
            fs::create_directories(work);
            for (const std::string& f : files[i].second) {
                // Parents are created first so nested entries such as Pictures/x.png can be
                // written. Each file holds "bytes of " plus its relative path, which the media
                // test reads back.
                fs::create_directories((work / f).parent_path());
                WriteFileBytes(work / f, "bytes of " + f);
            }
        }
    }
    // Runs a whole save on the test thread. StartSaveJob does the start checks and sets the flag,
    // then SaveJobProc is called directly. The result is -1 only when the start is refused. A bad
    // destination is caught inside SaveJobProc, which then returns 0, and a job that ran to its
    // end returns 1.
    int Save(const std::string& destination)
    {
        m_ui.destination = platform::FromUtf8(destination);
        // The same parameters go to StartSaveJob and to SaveJobProc, so both work on the one flag,
        // UI and work root.
        const JobThreadParams params{&m_running, &m_ui, m_root};
        if (!StartSaveJob(m_ui, params))
            return -1;
        const int result = SaveJobProc(params);
        // The thread may be released on this call, so it must come after every other.
        EXPECT_EQ(m_ui.calls.back(), "JobFinished");
        // JobFinished is removed so that tests can check the completion notice as calls.back().
        m_ui.calls.pop_back();
        // A flag left set would make every later start refuse, as BusyJobRefusesToStart shows.
        EXPECT_FALSE(m_running.load()) << "the job clears the flag at its end";
        return result;
    }
    // The row's path in UTF-8. Log lines begin with it, and LogFor strips it, as the search in
    // UnrepairedFileInTheMiddle shows.
    std::string Path(std::size_t row) const { return platform::ToUtf8(m_ui.rows[row].path); }

    TempDir m_dir;
    fs::path m_root = m_dir / "ImpTmp";
    fs::path m_dest = m_dir / "dest";
    RecordingJobUi m_ui;
    std::atomic<bool> m_running{false};
};

// Without the media switch only prefixed containers are written, and every file in a work folder
// becomes an entry, mimetype included.
TEST_F(SaveJobTest, TwoRepairedFilesAreSavedUnderTheirPrefixedNames)
{
    List({{"a.odp", {"mimetype", "content.xml", "Pictures/x.png"}}, {"b.odp", {"content.xml"}}});
    EXPECT_EQ(Save(m_dest.string()), 1);
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / "NOVRAK_a.odp")),
              (std::vector<std::string>{"Pictures/x.png", "content.xml", "mimetype"}));
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / "NOVRAK_b.odp")), (std::vector<std::string>{"content.xml"}));
    // ListTree of the destination proves that neither a media folder nor a leftover temporary
    // exists.
    EXPECT_EQ(ListTree(m_dest), (std::vector<std::string>{"NOVRAK_a.odp", "NOVRAK_b.odp"})) << "nothing else";
    EXPECT_EQ(m_ui.LogFor(Path(0)),
              (std::vector<std::string>{" saving of file starts....\r\n", " saving of file done....\r\n"}));
    // The log ends with 64 underscores followed by a blank line.
    EXPECT_EQ(m_ui.log.back(), std::string(64, '_') + "\r\n\r\n");
    // On full success the notice names the destination as both the link target and the link text,
    // with no count of failures.
    EXPECT_EQ(m_ui.calls.back(), "CompletionNotice File(s) saving process has been completed.Saved file(s) location "
                                 "is:<br><a href='" +
                                     m_dest.string() + "'>" + m_dest.string() + "</a>");
    EXPECT_EQ(m_ui.noticeStyles, std::vector<unsigned>{kStyleInfoOk});
}

// The completion notice: where the files went, with the information style, only
// when every file was saved; otherwise how many were not, with the warning style.
TEST_F(SaveJobTest, CompletionNoticeTellsHowManyFilesWereNotSaved)
{
    // Each case reuses the three rows below. Only which rows are unrepaired and whether the work
    // folders exist change the notice.
    const std::string done = "File(s) saving process has been completed";
    const std::string location =
        "Saved file(s) location is:<br><a href='" + m_dest.string() + "'>" + m_dest.string() + "</a>";
    const struct
    {
        const char* what;
        std::vector<std::size_t> unrepaired; // rows whose repair failed
        bool workFoldersGone;                // the destination's work folders are missing
        std::string notice;
        unsigned style;
    } cases[] = {
        {"all saved", {}, false, done + "." + location, kStyleInfoOk},
        {"one not repaired",
         {1},
         false,
         done + ", but 1 file(s) could not be saved; the log says why." + location,
         kStyleWarningOk},
        {"two not repaired",
         {0, 2},
         false,
         done + ", but 2 file(s) could not be saved; the log says why." + location,
         kStyleWarningOk},
        {"work folders missing",
         {},
         true,
         done + ", but no file could be saved.<br>The log says why.",
         kStyleWarningOk},
        {"none repaired",
         {0, 1, 2},
         false,
         done + ", but no file could be saved.<br>The log says why.",
         kStyleWarningOk},
    };
    // Each case starts from a fresh recording UI and an empty work root, so rows, calls and notice
    // styles from the previous case do not carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui = RecordingJobUi();
        fs::remove_all(m_root);
        List({{"a.odp", {"content.xml"}}, {"b.odp", {"content.xml"}}, {"c.odp", {"content.xml"}}});
        // Mark 0 makes that row count as not repaired, so the job skips it and counts it as not
        // saved.
        for (std::size_t row : c.unrepaired)
            m_ui.rows[row].mark = 0;
        // Removing the work root after listing leaves every row marked repaired with nothing to
        // save. This gives the same notice as no row repaired, without the location link.
        if (c.workFoldersGone)
            fs::remove_all(m_root);
        // The job returns 1 in every case; the failures show only in the notice's words and style.
        EXPECT_EQ(Save(m_dest.string()), 1);
        EXPECT_EQ(m_ui.calls.back(), "CompletionNotice " + c.notice);
        EXPECT_EQ(m_ui.noticeStyles, std::vector<unsigned>{c.style});
    }
}

// A destination named with markup characters: the notice's link carries the
// path escaped, so neither its target nor its text ends early.
TEST_F(SaveJobTest, DestinationWithMarkupCharactersIsEscapedInTheNotice)
{
    // The folder name holds a quote, angle brackets and an ampersand, each of which could end an
    // attribute or a tag early.
    const fs::path destination = m_dir / "Tom's <talks> & more";
    fs::create_directory(destination);
    List({{"a.odp", {"content.xml"}}});
    EXPECT_EQ(Save(destination.string()), 1);
    EXPECT_TRUE(fs::exists(destination / "NOVRAK_a.odp"));

    // The expected escaping uses numeric character references: &#39; for the quote, &#60; and
    // &#62; for the brackets, and &#38; for the ampersand. The path is joined with "/", as on
    // POSIX.
    const std::string escaped = m_dir.Path().string() + "/Tom&#39;s &#60;talks&#62; &#38; more";
    ASSERT_EQ(m_ui.noticeStyles, std::vector<unsigned>{kStyleInfoOk});
    const std::string notice = m_ui.calls.back();
    EXPECT_NE(notice.find("&#39;"), std::string::npos);
    const std::string open = "<a href='";
    // The link target is cut out between "<a href='" and the next quote. An unescaped quote in the
    // path would end it early and fail the comparison.
    const std::size_t target = notice.find(open);
    ASSERT_NE(target, std::string::npos);
    const std::size_t targetEnd = notice.find('\'', target + open.size());
    ASSERT_NE(targetEnd, std::string::npos);
    EXPECT_EQ(notice.substr(target + open.size(), targetEnd - target - open.size()), escaped)
        << "no raw quote inside the link's target";
    EXPECT_EQ(notice.substr(targetEnd), "'>" + escaped + "</a>");
    // The first '<' after the anchor must be the one that opens "</a>", so no raw bracket from the
    // path reaches the link text.
    EXPECT_EQ(notice.find('<', target + 1), notice.rfind("</a>")) << "no raw markup in the link's text";
}

TEST_F(SaveJobTest, TrailingSeparatorGivesTheSamePathsAndTheLinkAsEntered)
{
    List({{"a.odp", {"content.xml"}}});
    // With a trailing "/" the container still lands in the same folder, while the link keeps the
    // destination exactly as entered, slash included.
    EXPECT_EQ(Save(m_dest.string() + "/"), 1);
    EXPECT_TRUE(fs::exists(m_dest / "NOVRAK_a.odp"));
    EXPECT_NE(m_ui.calls.back().find("<a href='" + m_dest.string() + "/'>" + m_dest.string() + "/</a>"),
              std::string::npos);
}

TEST_F(SaveJobTest, InvalidDestinationIsRefusedBeforeAnythingChanges)
{
    List({{"a.odp", {"content.xml"}}});
    // Three destinations are refused: an empty one, a folder that does not exist, and a listed
    // file's own path, which is a file and not a folder. Each yields only the read and the info
    // message, with no control or file touched.
    for (const std::string& destination : {std::string(), (m_dir / "missing").string(), Path(0)}) {
        m_ui.calls.clear();
        EXPECT_EQ(Save(destination), 0);
        EXPECT_EQ(m_ui.calls,
                  (std::vector<std::string>{"ReadDestination", "Message Please select a valid folder path. info"}));
    }
    m_ui.calls.clear();
    // When the edit shows its prompt, its text is refused even though here it names an existing
    // folder.
    m_ui.destinationPrompt = true;
    m_ui.destination = platform::FromPath(m_dest);
    EXPECT_EQ(Save(platform::ToUtf8(m_ui.destination)), 0) << "the grey prompt is no destination";
}

TEST_F(SaveJobTest, BusyJobRefusesToStart)
{
    // With the flag already set the start is refused with a message, and no job parameters are
    // used.
    m_running = true;
    EXPECT_FALSE(StartSaveJob(m_ui, JobThreadParams{&m_running, &m_ui, m_root}));
    EXPECT_EQ(m_ui.messages, std::vector<std::string>{"Please stop the running process before saving the file(s)."});
}

// StartSaveJob sets the flag itself before returning. A second call before any worker has run
// therefore sees it set and refuses with a single message.
TEST_F(SaveJobTest, DoubleSaveStartsOneJobBecauseTheFlagIsSetBeforeTheWorker)
{
    const JobThreadParams params{&m_running, &m_ui, m_root};
    ASSERT_TRUE(StartSaveJob(m_ui, params));
    EXPECT_TRUE(m_running.load()) << "set on the window thread, before any worker runs";
    EXPECT_FALSE(StartSaveJob(m_ui, params)) << "a second Save before the worker starts is refused";
    EXPECT_EQ(m_ui.messages.size(), 1u);
}

TEST_F(SaveJobTest, MediaRules)
{
    // Row a has pictures, a thumbnail and a non-picture file. Row b has only a file without an
    // extension. Row c has no media but finds a media folder already holding a user's file.
    List({{"a.odp", {"content.xml", "Pictures/x.png", "Pictures/y.JPG", "Thumbnails/thumbnail.png", "z.emf.txt"}},
          {"b.odp", {"content.xml", "noext"}},
          {"c.odp", {"content.xml"}}});
    fs::create_directory(m_dest / "c.odp_MediaContent");
    WriteFileBytes(m_dest / "c.odp_MediaContent/mine.doc", "user's");
    m_ui.mediaSwitch = true;
    Save(m_dest.string());
    // The media folder is flat: files from Pictures and Thumbnails are copied under their bare
    // names, in whatever case they had. content.xml and z.emf.txt are left out.
    EXPECT_EQ(ListTree(m_dest / "a.odp_MediaContent"), (std::vector<std::string>{"thumbnail.png", "x.png", "y.JPG"}));
    EXPECT_EQ(ReadFileBytes(m_dest / "a.odp_MediaContent/x.png"), "bytes of Pictures/x.png");
    // Nothing of b qualifies, and its media folder does not remain afterward.
    EXPECT_FALSE(fs::exists(m_dest / "b.odp_MediaContent")) << "an empty media folder is removed";
    // The user's file in c's existing folder keeps its content, and c is still logged as done
    // while b is logged as having no media.
    EXPECT_EQ(ReadFileBytes(m_dest / "c.odp_MediaContent/mine.doc"), "user's");
    EXPECT_EQ(m_ui.LogFor(Path(0))[1], " Media extration is done....\r\n");
    EXPECT_EQ(m_ui.LogFor(Path(1))[1], " no media content is present in the file....\r\n");
    EXPECT_EQ(m_ui.LogFor(Path(2))[1], " Media extration is done....\r\n");
}

// One link in the work folder points outside it, and one link sits where x.png would be copied.
// Neither may be followed, so no link.png appears and the target outside keeps its content.
TEST_F(SaveJobTest, MediaCopyingNeverFollowsLinks)
{
    List({{"a.odp", {"content.xml", "Pictures/x.png"}}});
    WriteFileBytes(m_dir / "secret.png", "outside");
    fs::create_symlink(m_dir / "secret.png", WorkFolderOf(m_root, m_ui.rows[0].path, 0) / "link.png");
    fs::create_directory(m_dest / "a.odp_MediaContent");
    WriteFileBytes(m_dir / "target.png", "untouched");
    fs::create_symlink(m_dir / "target.png", m_dest / "a.odp_MediaContent/x.png");
    m_ui.mediaSwitch = true;
    Save(m_dest.string());
    EXPECT_FALSE(fs::exists(m_dest / "a.odp_MediaContent/link.png"));
    EXPECT_EQ(ReadFileBytes(m_dir / "target.png"), "untouched");
}

// The middle row is skipped with a single red line followed by the separator, and the row after it
// is still saved.
TEST_F(SaveJobTest, UnrepairedFileInTheMiddle)
{
    List({{"a.odp", {"content.xml"}}, {"b.odp", {"content.xml"}}, {"c.odp", {"content.xml"}}});
    m_ui.rows[1].mark = 0;
    Save(m_dest.string());
    EXPECT_EQ(m_ui.LogFor(Path(1)), std::vector<std::string>{" cannot be saved,as it is not Repaired.\r\n"});
    EXPECT_FALSE(fs::exists(m_dest / "NOVRAK_b.odp"));
    EXPECT_TRUE(fs::exists(m_dest / "NOVRAK_c.odp"));
    const auto red =
        std::find(m_ui.log.begin(), m_ui.log.end(), Path(1) + " cannot be saved,as it is not Repaired.\r\n");
    ASSERT_NE(red, m_ui.log.end());
    EXPECT_EQ(m_ui.logColours[static_cast<std::size_t>(red - m_ui.log.begin())], kLogRed);
    EXPECT_EQ(*(red + 1), kSep);
}

// The log hook clears the flag the moment row 1 logs its start, as a Stop would. Row 1 finishes
// anyway. Row 2 is still reported as not repaired rather than as stopped. Row 3 is stopped, its
// mark reset to 0 while its image stays. The notice counts rows 2 and 3.
TEST_F(SaveJobTest, StopDuringTheSecondOfThreeAfterAnUnrepairedOne)
{
    List({{"a.odp", {"content.xml"}},
          {"b.odp", {"content.xml"}},
          {"u.odp", {"content.xml"}},
          {"c.odp", {"content.xml"}}});
    m_ui.rows[2].mark = 0;
    m_ui.onLog = [&](const std::string& line) {
        if (line == Path(1) + " saving of file starts....\r\n")
            m_running = false;
    };
    Save(m_dest.string());
    EXPECT_EQ(m_ui.LogFor(Path(1))[1], " saving of file done....\r\n") << "the file being saved completes";
    EXPECT_EQ(m_ui.LogFor(Path(2)), std::vector<std::string>{" cannot be saved,as it is not Repaired.\r\n"});
    EXPECT_EQ(m_ui.LogFor(Path(3)),
              (std::vector<std::string>{" file is not saving as process has been stop by the user.... \r\n",
                                        " not saved....\r\n"}));
    EXPECT_EQ(m_ui.rows[3].mark, 0) << "must be repaired again";
    EXPECT_EQ(m_ui.rows[3].image, RowImageRepaired) << "row images stay";
    EXPECT_EQ(m_ui.rows[1].mark, 1);
    EXPECT_FALSE(fs::exists(m_dest / "NOVRAK_c.odp"));
    EXPECT_NE(m_ui.calls.back().find(", but 2 file(s) could not be saved;"), std::string::npos)
        << "the one not repaired and the one stopped";
    EXPECT_EQ(m_ui.noticeStyles, std::vector<unsigned>{kStyleWarningOk});
}

// The older file is not even a ZIP; it is replaced whole by a container with the one entry.
TEST_F(SaveJobTest, ExistingContainerIsReplaced)
{
    List({{"a.odp", {"content.xml"}}});
    WriteFileBytes(m_dest / "NOVRAK_a.odp", "an older repair");
    Save(m_dest.string());
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / "NOVRAK_a.odp")), std::vector<std::string>{"content.xml"});
}

// A 64 KiB file size limit stands in for a full destination. SIGXFSZ is ignored so that a write
// past the limit fails with EFBIG instead of ending the process. The 1 MiB incompressible picture
// makes the container cross the limit.
TEST_F(SaveJobTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    List({{"a.odp", {"content.xml", "Pictures/big.png"}}, {"b.odp", {"content.xml"}}});
    const fs::path work = WorkFolderOf(m_root, m_ui.rows[0].path, 0);
    WriteFileBytes(work / "Pictures/big.png", IncompressibleBytes(1 << 20));
    WriteFileBytes(m_dest / "NOVRAK_a.odp", "an older repair");
    // A destination that is full: no file may grow past 64 KiB.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Save(m_dest.string());
    // The limit and signal are restored right after Save, before any ASSERT could return early
    // with them still in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    // The failed write leaves the older file byte for byte. The log gives the system's EFBIG text,
    // with row 0's second and third lines in red.
    EXPECT_EQ(ReadFileBytes(m_dest / "NOVRAK_a.odp"), "an older repair");
    EXPECT_EQ(m_ui.LogFor(Path(0)),
              (std::vector<std::string>{" saving of file starts....\r\n",
                                        " container could not be written: " + platform::ErrorText(EFBIG) + "....\r\n",
                                        " saving of file failed....\r\n"}));
    EXPECT_EQ(m_ui.logColours[1], kLogRed);
    EXPECT_EQ(m_ui.logColours[2], kLogRed);
    EXPECT_EQ(m_ui.LogFor(Path(1))[1], " saving of file done....\r\n") << "the job goes on";
    // Only the two containers remain, so the failed temporary was removed and row b was saved in
    // full.
    EXPECT_EQ(ListTree(m_dest), (std::vector<std::string>{"NOVRAK_a.odp", "NOVRAK_b.odp"})) << "no half-written file";
}

// A row marked repaired whose work folder is gone must fail rather than produce a container with
// no entries.
TEST_F(SaveJobTest, MissingWorkFolderIsAFailureNotAnEmptyContainer)
{
    List({{"a.odp", {"content.xml"}}});
    fs::remove_all(WorkFolderOf(m_root, m_ui.rows[0].path, 0));
    Save(m_dest.string());
    EXPECT_FALSE(fs::exists(m_dest / "NOVRAK_a.odp"));
    EXPECT_EQ(m_ui.LogFor(Path(0)).back(), " saving of file failed....\r\n");
}

// The first calls must match this list as an exact prefix, so controls go off before ClearLog and
// FileCount. The closing calls must appear contiguously, starting at the final hint.
TEST_F(SaveJobTest, ControlsAndFlagsAtStartAndEnd)
{
    List({{"a.odp", {"content.xml"}}});
    Save(m_dest.string());
    // The controls go off before the log is cleared and the job's files are
    // counted; they come back, and Stop goes, only at the end.
    const std::vector<std::string> start = {"ReadDestination",
                                            "SetProgressPos file 0",
                                            "SetProgressPos total 0",
                                            "SetMenuFlag SaveAllowed off",
                                            "EnableControl Browse off",
                                            "EnableControl Save off",
                                            "EnableControl ExtractMedia off",
                                            "EnableControl DestinationEdit off",
                                            "ClearLog",
                                            "SetMenuFlag SelectAllowed off",
                                            "SetMenuFlag RepairAllowed off",
                                            "EnableControl SelectFiles off",
                                            "EnableControl RepairFiles off",
                                            "EnableControl RemoveFiles off",
                                            "SetHint Please wait while .odp file(s) are saving.... 19-30",
                                            "EnableControl Stop on",
                                            "ShowControl Stop on",
                                            "FileCount",
                                            "ShowProgressRows 01",
                                            "RestartEstimate total",
                                            "SetProgressRange total 0 1",
                                            "SetProgressPos total 0"};
    ASSERT_GE(m_ui.calls.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(m_ui.calls.begin(), m_ui.calls.begin() + static_cast<long>(start.size())),
              start);
    const std::vector<std::string> end = {
        "SetHint Saving of .odp file(s) completed....\n Click exit to end the application or \nSelect new .odp "
        "file(s) to repair.... 11-22",
        "ShowControl Stop off",
        "SetMenuFlag SaveAllowed on",
        "EnableControl Browse on",
        "EnableControl Save on",
        "EnableControl ExtractMedia on",
        "EnableControl DestinationEdit on",
        "SetMenuFlag SelectAllowed on",
        "SetMenuFlag RepairAllowed on",
        "EnableControl SelectFiles on",
        "EnableControl RepairFiles on",
        "EnableControl RemoveFiles on",
        "ShowProgressRows 00"};
    const auto hint = std::find(m_ui.calls.begin(), m_ui.calls.end(), end.front());
    ASSERT_NE(hint, m_ui.calls.end());
    EXPECT_EQ(std::vector<std::string>(hint, hint + static_cast<long>(end.size())), end);
}

// Two rows with one file name: the job never replaces what it wrote itself, while
// a file that was there before the job is still replaced.
TEST_F(SaveJobTest, SameFileNameInTwoRowsGetsTheFirstFreeNumberedName)
{
    // Three folders each hold a file named talk.odp, so all three rows map to one container name.
    fs::create_directories(m_dir / "a");
    fs::create_directories(m_dir / "b");
    fs::create_directories(m_dir / "c");
    List({{"a/talk.odp", {"content.xml", "Pictures/a.png"}},
          {"b/talk.odp", {"styles.xml", "Pictures/b.png"}},
          {"c/talk.odp", {"meta.xml"}}});
    // A file from an earlier job is replaced by the first row. Rows two and three take " (2)" and
    // " (3)", the first numbers not already written by this job. Media folders are numbered the
    // same way, and row three has no pictures, so no "(3)" media folder is expected.
    WriteFileBytes(m_dest / "NOVRAK_talk.odp", "from an earlier job");
    m_ui.mediaSwitch = true;
    Save(m_dest.string());
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / "NOVRAK_talk.odp")),
              (std::vector<std::string>{"Pictures/a.png", "content.xml"}));
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / "NOVRAK_talk (2).odp")),
              (std::vector<std::string>{"Pictures/b.png", "styles.xml"}));
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / "NOVRAK_talk (3).odp")), std::vector<std::string>{"meta.xml"});
    EXPECT_EQ(ListTree(m_dest / "talk.odp_MediaContent"), std::vector<std::string>{"a.png"});
    EXPECT_EQ(ListTree(m_dest / "talk (2).odp_MediaContent"), std::vector<std::string>{"b.png"});
    // The first row keeps its own names and logs neither path. Renamed rows log the media folder
    // and container actually used.
    EXPECT_EQ(m_ui.LogFor(Path(0)),
              (std::vector<std::string>{" saving of file starts....\r\n", " Media extration is done....\r\n",
                                        " saving of file done....\r\n"}));
    EXPECT_EQ(
        m_ui.LogFor(Path(1)),
        (std::vector<std::string>{
            " saving of file starts....\r\n", " Media extration is done....\r\n",
            " media content is in " + (m_dest / "talk (2).odp_MediaContent").string() + "....\r\n",
            " is saved as " + (m_dest / "NOVRAK_talk (2).odp").string() + "....\r\n", " saving of file done....\r\n"}));
    EXPECT_EQ(
        m_ui.LogFor(Path(2)),
        (std::vector<std::string>{" saving of file starts....\r\n", " no media content is present in the file....\r\n",
                                  " is saved as " + (m_dest / "NOVRAK_talk (3).odp").string() + "....\r\n",
                                  " saving of file done....\r\n"}));
    // Every front end is told the file actually written.
    SavedNames names;
    // A fresh SavedNames starts with nothing recorded, so the first direct save replaces
    // NOVRAK_talk.odp. The second, with the same record, gets " (2)" and reports renamed.
    const fs::path work = WorkFolderOf(m_root, m_ui.rows[0].path, 0);
    const SaveReport first = SaveWorkFolder(SaveRequest{work, m_dest, "talk.odp"}, names);
    const SaveReport second = SaveWorkFolder(SaveRequest{work, m_dest, "talk.odp"}, names);
    EXPECT_TRUE(first.written && second.written);
    EXPECT_EQ(first.container, m_dest / "NOVRAK_talk.odp");
    EXPECT_FALSE(first.renamed);
    EXPECT_EQ(second.container, m_dest / "NOVRAK_talk (2).odp");
    EXPECT_TRUE(second.renamed);

    // A new job keeps its own record of names, so it replaces talk, talk (2) and talk (3) and
    // never reaches " (4)".
    m_ui.log.clear();
    Save(m_dest.string());
    EXPECT_FALSE(fs::exists(m_dest / "NOVRAK_talk (4).odp")) << "a second job replaces the first one's files";
}

// An entry the writer cannot take costs only that entry, and the log says why.
TEST_F(SaveJobTest, EntryOverTheNameLimitIsLeftOutAndTheContainerSaved)
{
    // The entry name is 200 + 1 + 70 + 4 = 275 bytes, over the 260-byte limit the log names. Only
    // that entry is dropped; the container is written with content.xml and the notice keeps the
    // information style.
    const std::string longName = std::string(200, 'f') + "/" + std::string(70, 'n') + ".png";
    List({{"a.odp", {"content.xml", longName}}});
    Save(m_dest.string());
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / "NOVRAK_a.odp")), std::vector<std::string>{"content.xml"});
    const std::vector<std::string> lines = m_ui.LogFor(Path(0));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              " entry left out of the container: " + longName + " (its name is longer than 260 bytes)....\r\n");
    EXPECT_EQ(m_ui.logColours[1], kLogRed);
    EXPECT_EQ(lines[2], " saving of file done....\r\n");
    EXPECT_EQ(m_ui.noticeStyles, std::vector<unsigned>{kStyleInfoOk}) << "a file saved without one entry is saved";
}

// A full disk during media export: no cut picture, no temporary left, a red line
// with the system's reason.
TEST_F(SaveJobTest, MediaCopyOnAFullDiskLeavesNoPartPicture)
{
    // Under the 64 KiB limit, the small picture copies whole while the 1 MiB picture fails.
    // Neither a cut copy nor a temporary is left in the media folder.
    List({{"a.odp", {"content.xml", "Pictures/small.png"}}});
    const fs::path work = WorkFolderOf(m_root, m_ui.rows[0].path, 0);
    WriteFileBytes(work / "Pictures/big.png", IncompressibleBytes(1 << 20));
    m_ui.mediaSwitch = true;
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Save(m_dest.string());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(ListTree(m_dest / "a.odp_MediaContent"), std::vector<std::string>{"small.png"})
        << "whole pictures or none, no temporaries";
    const std::vector<std::string> lines = m_ui.LogFor(Path(0));
    const std::string red =
        " picture could not be copied: Pictures/big.png: " + platform::ErrorText(EFBIG) + "....\r\n";
    // The red line is found in the full log to read its colour, and media extraction is still
    // reported as done afterward.
    const auto line = std::find(m_ui.log.begin(), m_ui.log.end(), Path(0) + red);
    ASSERT_NE(line, m_ui.log.end());
    EXPECT_EQ(m_ui.logColours[static_cast<std::size_t>(line - m_ui.log.begin())], kLogRed);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " Media extration is done....\r\n"), lines.end());
}

// A link or a file where the media folder goes is never written through.
TEST_F(SaveJobTest, MediaFolderThatIsALinkOrAFileIsRefused)
{
    // Row a's media folder is a directory link and row b's is a regular file. They are refused
    // with ELOOP and ENOTDIR, the linked folder stays empty and the file keeps its text. Both
    // containers are still saved.
    List({{"a.odp", {"content.xml", "Pictures/x.png"}}, {"b.odp", {"content.xml", "Pictures/y.png"}}});
    fs::create_directory(m_dir / "elsewhere");
    fs::create_directory_symlink(m_dir / "elsewhere", m_dest / "a.odp_MediaContent");
    WriteFileBytes(m_dest / "b.odp_MediaContent", "a file");
    m_ui.mediaSwitch = true;
    Save(m_dest.string());
    EXPECT_TRUE(fs::is_empty(m_dir / "elsewhere"));
    EXPECT_EQ(ReadFileBytes(m_dest / "b.odp_MediaContent"), "a file");
    const struct
    {
        std::size_t row;
        std::string folder;
        int error;
    } cases[] = {{0, "a.odp_MediaContent", ELOOP}, {1, "b.odp_MediaContent", ENOTDIR}};
    for (const auto& c : cases) {
        EXPECT_EQ(m_ui.LogFor(Path(c.row)),
                  (std::vector<std::string>{" saving of file starts....\r\n",
                                            " media folder cannot be used: " + (m_dest / c.folder).string() + ": " +
                                                platform::ErrorText(c.error) + "....\r\n",
                                            " saving of file done....\r\n"}))
            << c.folder;
    }
}

// A name of 240 bytes leaves no room for a temporary named after it; the short
// temporary is locked and registered while it is written and gone afterwards.
TEST_F(SaveJobTest, LongFileNameIsSavedThroughAShortLockedTemporary)
{
    // 236 + 4 = 240 bytes, so with "NOVRAK_" the container name is 247 bytes, and a temporary
    // named after it would not fit.
    const std::string name = std::string(236, 'x') + ".odp";
    List({{name, {"content.xml"}}});
    Save(m_dest.string());
    EXPECT_EQ(EntryNames(ReadFileBytes(m_dest / ("NOVRAK_" + name))), std::vector<std::string>{"content.xml"});
    EXPECT_EQ(m_ui.LogFor(Path(0)).back(), " saving of file done....\r\n");

    const fs::path work = WorkFolderOf(m_root, m_ui.rows[0].path, 0);
    std::vector<std::string> seen;
    bool locked = false;
    ZipWriterOptions options;
    // Called while the container is being written. It records each destination file whose name
    // starts with ".deckmend-". A second open with a non-blocking exclusive flock fails with
    // EWOULDBLOCK while the writer holds its lock, because flock locks belong to each open file
    // description.
    options.afterSourceRead = [&](std::uint64_t) {
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dest)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind(".deckmend-", 0) != 0)
                continue;
            seen.push_back(file);
            const int fd = ::open(entry.path().c_str(), O_RDONLY);
            locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (fd >= 0)
                ::close(fd);
        }
    };
    ASSERT_TRUE(WriteContainer(work, m_dest / ("NOVRAK_" + name), options).written);
    // Exactly one temporary name is recorded, 16 bytes long. Once writing ends only the container
    // remains.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].size(), 16u);
    EXPECT_TRUE(locked) << "the owner's lock is held while it is written";
    EXPECT_EQ(ListTree(m_dest), std::vector<std::string>{"NOVRAK_" + name});
}

// The free-space reserve holds for the temporary container too: the save stops,
// the temporary goes, an older file stays, and the reason is given.
TEST_F(SaveJobTest, ContainerPastTheFreeSpaceReserveFailsAndKeepsTheOlderFile)
{
    List({{"a.odp", {"content.xml", "Pictures/big.png"}}});
    const fs::path work = WorkFolderOf(m_root, m_ui.rows[0].path, 0);
    WriteFileBytes(work / "Pictures/big.png", IncompressibleBytes(3 << 20));
    WriteFileBytes(m_dest / "NOVRAK_a.odp", "an older repair");
    ZipWriterOptions options;
    std::uint64_t largest = 0;
    // The hook gets the temporary's descriptor and the bytes about to be added. It refuses with
    // ENOSPC once the total would pass 2 MiB, which the 3 MiB incompressible picture must reach.
    // largest keeps the biggest size seen at any check.
    options.checkFreeSpace = [&](int fd, std::uint64_t more) {
        const auto size = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
        largest = std::max(largest, size);
        return size + more > (std::uint64_t{2} << 20) ? ENOSPC : 0;
    };
    const ZipFolderResult result = WriteContainer(work, m_dest / "NOVRAK_a.odp", options);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, ENOSPC);
    // Staying at or below 2 MiB proves the check ran before each write, not after the reserve was
    // passed. The older file and a destination with no temporary prove cleanup.
    EXPECT_LE(largest, std::uint64_t{2} << 20) << "checked before it went past the reserve";
    EXPECT_EQ(ReadFileBytes(m_dest / "NOVRAK_a.odp"), "an older repair");
    EXPECT_EQ(ListTree(m_dest), std::vector<std::string>{"NOVRAK_a.odp"});
}

// A save that must not replace: a file that appears while the container is being
// written stays as it is, the temporary goes, and the reason is EEXIST.
TEST_F(SaveJobTest, ContainerThatMustNotReplaceKeepsAFileThatAppearedMeanwhile)
{
    List({{"a.odp", {"content.xml"}}});
    const fs::path work = WorkFolderOf(m_root, m_ui.rows[0].path, 0);
    ZipWriterOptions options;
    // The hook creates the target once, mid-write, as another process might. The final false asks
    // WriteContainer not to replace an existing file.
    options.afterSourceRead = [&](std::uint64_t) {
        if (!fs::exists(m_dest / "NOVRAK_a.odp"))
            WriteFileBytes(m_dest / "NOVRAK_a.odp", "made by someone else");
    };
    const ZipFolderResult kept = WriteContainer(work, m_dest / "NOVRAK_a.odp", options, false);
    EXPECT_FALSE(kept.written);
    // The file that appeared wins: EEXIST is reported, its content stays, and the temporary is
    // gone.
    EXPECT_EQ(kept.error, EEXIST);
    EXPECT_EQ(ReadFileBytes(m_dest / "NOVRAK_a.odp"), "made by someone else");
    EXPECT_EQ(ListTree(m_dest), std::vector<std::string>{"NOVRAK_a.odp"});
    // Where nothing is in the way, it is written as always.
    EXPECT_TRUE(WriteContainer(work, m_dest / "NOVRAK_b.odp", {}, false).written);
    EXPECT_TRUE(fs::exists(m_dest / "NOVRAK_b.odp"));
}

} // namespace

namespace {

// Names of 249 to 255 bytes are repaired and saved: the work folder and the
// container take a shorter name that keeps the start and the extension, and two
// such names with the same start stay apart.
TEST(LongNames, FilesNamedWithUpTo255BytesAreRepairedAndSavedUnderShorterNames)
{
    // A minimal presentation ZIP built in memory, with a stored mimetype, deflated content and one
    // stored picture. It has no META-INF/manifest.xml, so that entry in the saved container comes
    // from the repair.
    ZipBytes z;
    z.Stored("mimetype", "application/vnd.oasis.opendocument.presentation");
    z.Deflated("content.xml",
               "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
               "<office:body><office:presentation/></office:body></office:document-content>");
    z.Stored("Pictures/a.png", "\x89PNG picture");
    TempDir dir;
    const fs::path root = dir / "work";
    const fs::path dest = dir / "out";
    fs::create_directories(root);
    fs::create_directories(dest);
    // The start ends in a two-byte UTF-8 sequence, so "Quarterly review " (17 bytes) plus it is 19
    // bytes. The shortened names must stay valid UTF-8, so shortening must not cut inside that
    // sequence.
    const std::string start = "Quarterly review \xc3\xa9";
    // The first two are 19 + 228 + 8 = 255 bytes and differ only in their last eight. The third is
    // 19 + 226 + 4 = 249 bytes. A shortened name that keeps the start and extension must still
    // keep the first two apart.
    const std::vector<std::string> names = {
        start + std::string(255 - start.size() - 8, 'q') + "-one.odp",
        start + std::string(255 - start.size() - 8, 'q') + "-two.odp",
        start + std::string(249 - start.size() - 4, 'q') + ".odp",
    };
    SavedNames saved;
    std::set<fs::path> containers;
    for (std::size_t row = 0; row < names.size(); ++row) {
        const std::string& name = names[row];
        ASSERT_LE(name.size(), 255u);
        WriteFileBytes(dir / name, z.Bytes());
        // Each row gets its own work folder. SalvageFile runs the repair with no stop request and
        // no progress reports, and must return Repaired before the save is tried.
        const fs::path work = WorkFolderOfName(root, name, static_cast<int>(row));
        NoProgress progress;
        const FileReport repaired = SalvageFile(dir / name, work, NeverStop{}, progress);
        ASSERT_EQ(VerdictOf(repaired), FileVerdict::Repaired) << OutcomeOf(repaired).sentence;

        const SaveReport report = SaveWorkFolder(SaveRequest{work, dest, name, true}, saved);
        ASSERT_TRUE(report.written) << ReasonWords(report.error);
        // Every one of these names is shortened and none renamed, so the distinct containers come
        // from shortening, not from numbering.
        EXPECT_TRUE(report.shortened);
        EXPECT_FALSE(report.renamed);
        const std::string container = report.container.filename().native();
        EXPECT_LE(container.size(), 255u);
        EXPECT_TRUE(container.starts_with("NOVRAK_" + start)) << container;
        EXPECT_TRUE(container.ends_with(".odp")) << container;
        EXPECT_TRUE(platform::IsUtf8(container)) << container;
        // The set keeps every container path written so far, and a second insert of the same path
        // fails the check.
        EXPECT_TRUE(containers.insert(report.container).second) << "a long name never takes another's container";
        EXPECT_EQ(EntryNames(ReadFileBytes(report.container)),
                  (std::vector<std::string>{"META-INF/manifest.xml", "Pictures/a.png", "content.xml", "mimetype"}));
        ASSERT_TRUE(report.media.shortened);
        EXPECT_LE(report.media.folder.filename().native().size(), 255u);
        EXPECT_EQ(ReadFileBytes(report.media.folder / "a.png"), "\x89PNG picture");

        // LogSaveReport writes a report's lines under the listed name given. It adds no start
        // line, and a shortened container gets its own sentence naming the path written.
        RecordingJobUi ui;
        LogSaveReport(ui, u"listed.odp", report);
        EXPECT_EQ(ui.LogFor("listed.odp"),
                  (std::vector<std::string>{" Media extration is done....\r\n",
                                            " media content is in " + report.media.folder.string() + "....\r\n",
                                            " is saved under a shorter name, as its own is too long for a file name: " +
                                                report.container.string() + "....\r\n",
                                            " saving of file done....\r\n"}));
    }
}

} // namespace
