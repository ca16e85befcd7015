// The work area: folder names that never collide, work folders created only
// where nothing else stands, and no work root meaning no work at all.

#include "engine/JobUi.h"
#include "engine/RepairJob.h"
#include "engine/WorkArea.h"
#include "tests/engine/RecordingJobUi.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(WorkFolderNames, PlainNamesKeepTheirFormAndNamesEndingInADigitGetASeparator)
{
    const fs::path root = "/root";
    const struct
    {
        std::u16string listed;
        int row;
        std::string folder;
    } cases[] = {
        {u"/d/talk.odp", 2, "talk.odp2"}, {u"C:\\d\\talk.odp", 0, "talk.odp0"}, {u"/d/a.odp1", 0, "a.odp1#0"},
        {u"/d/backup#", 3, "backup##3"},  {u"/d/a.odp", 10, "a.odp10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkFolderOf(root, c.listed, c.row), root / c.folder) << c.folder;
}

TEST(WorkFolderNames, WorkFolderNamesCollideForNoTwoRows)
{
    // Names built to meet: a name plus a position against another name plus another.
    const std::vector<std::u16string> names = {u"a.odp", u"a.odp1", u"a.odp10", u"a.odp#", u"a.odp1#", u"a.odp#1"};
    std::set<fs::path> seen;
    for (const std::u16string& name : names) {
        for (int row = 0; row < 120; ++row)
            EXPECT_TRUE(seen.insert(WorkFolderOf("/r", u"/x/" + name, row)).second);
    }
    EXPECT_TRUE(WorkFolderOf({}, u"/x/a.odp", 0).empty()) << "no root, no folder in the current directory";
}

TEST(WorkFolderCreation, PlantedFolderOrLinkIsRefusedNotFollowed)
{
    TempDir dir;
    TempDir victim;
    fs::create_directory_symlink(victim.Path(), dir / "talk.odp0");
    fs::create_directory(dir / "talk.odp1");
    platform::FileHandle handle;
    EXPECT_EQ(CreateWorkFolder(dir / "talk.odp0", handle), EEXIST);
    EXPECT_EQ(CreateWorkFolder(dir / "talk.odp1", handle), EEXIST);
    EXPECT_FALSE(handle.Valid());

    ASSERT_EQ(CreateWorkFolder(dir / "talk.odp2", handle), 0);
    struct stat st = {};
    ASSERT_EQ(stat((dir / "talk.odp2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "nobody else can plant anything below it";
    // Reached through the handle, a renamed folder is still the one we made.
    fs::rename(dir / "talk.odp2", dir / "moved");
    fs::create_directory_symlink(victim.Path(), dir / "talk.odp2");
    WriteFileBytes(PathThroughHandle(handle) / "content.xml", "x");
    EXPECT_TRUE(fs::exists(dir / "moved" / "content.xml"));
    EXPECT_TRUE(fs::is_empty(victim.Path()));
}

TEST(WorkRootFaults, NoWorkRootFailsEveryFileWithAClearMessage)
{
    TempDir dir;
    // A private temporary folder that is a link, which is refused.
    fs::create_directory(dir / "tmp-link");
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    const fs::path link = dir / "tmp-link";
    fs::create_directory_symlink(dir.Path(), link / ("tavrel-deckmend-" + std::to_string(getuid())));
    setenv("TMPDIR", link.c_str(), 1);
    SetWorkRoot({});
    ASSERT_TRUE(GetWorkRoot().empty());

    WriteFileBytes(dir / "talk.odp", "PK\x03\x04 not much");
    RecordingJobUi ui({(dir / "talk.odp").string()});
    std::atomic<bool> running{false};
    const JobThreadParams params{&running, &ui};
    StartRepairJob(ui, params);
    std::thread(RepairJobProc, params).join();
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    const std::string path = (dir / "talk.odp").string();
    const std::vector<std::string> lines = ui.LogFor(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " cannot be repaired, there is no work folder: Too many levels of symbolic links....\r\n");
    EXPECT_EQ(lines[1], " not Repaired....\r\n");
    EXPECT_EQ(ui.rows[0].mark, 0);
    EXPECT_EQ(ui.rows[0].image, RowImagePlain);
    EXPECT_FALSE(fs::exists("talk.odp0")) << "nothing in the current directory";
}

TEST(WorkRootClearing, SetAsideFreesTheRootAtOnceAndAbandonedTreesAreSweptLater)
{
    TempDir dir;
    const fs::path root = dir / "ImpTmp";
    SetWorkRoot(root);
    fs::create_directories(root / "talk.odp0" / "Pictures");
    WriteFileBytes(root / "talk.odp0" / "Pictures" / "a.png", "picture");

    const fs::path aside = SetAsideWorkRoot();
    ASSERT_FALSE(aside.empty());
    EXPECT_FALSE(fs::exists(root)) << "a new work root can be made at once";
    EXPECT_EQ(aside.parent_path(), dir.Path());
    EXPECT_TRUE(fs::exists(aside / "talk.odp0" / "Pictures" / "a.png"));
    EXPECT_NE(SetAsideWorkRoot(), aside) << "nothing to move: no name is handed out";
    DeleteSetAside(aside);
    EXPECT_FALSE(fs::exists(aside));

    // A process that ended before deleting its set-aside tree, one that still
    // runs (this one) and names that only look alike.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const fs::path abandoned = dir / ("ImpTmp.discarded." + std::to_string(child) + ".0");
    const fs::path living = dir / ("ImpTmp.discarded." + std::to_string(getpid()) + ".7");
    for (const fs::path& folder :
         {abandoned / "x.odp0", living / "y.odp0", dir / "ImpTmp.discarded" / "z", dir / "Other.discarded.1.0" / "w"})
        fs::create_directories(folder);
    fs::create_directories(root / "talk.odp0");
    RecordingJobUi ui;
    ClearWorkArea(ui);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(living / "y.odp0")) << "its own process may still be deleting it";
    EXPECT_TRUE(fs::exists(dir / "ImpTmp.discarded" / "z"));
    EXPECT_TRUE(fs::exists(dir / "Other.discarded.1.0" / "w"));
    SetWorkRoot({});
}

} // namespace
