// The work area: folder names that never collide, work folders created only
// where nothing else stands, and work roots cleared without following a link.

#include "engine/Leftovers.h"
#include "engine/ShortName.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The table pins down the folder name: the last part of the listed path, split at "/" or "\\",
// followed by the row. A "#" goes between them when the name already ends in a digit or "#", so
// "a.odp1" with row 0 gives "a.odp1#0" and "backup#" with row 3 gives "backup##3".
TEST(WorkFolderNames, PlainNamesKeepTheirFormAndNamesEndingInADigitGetASeparator)
{
    // The root only prefixes the expected paths; each case differs in its name and row.
    const fs::path root = "/root";
    const struct
    {
        // The path as listed, in UTF-16, with either kind of separator.
        std::u16string listed;
        int row;
        // The expected last part of the folder path below the root.
        std::string folder;
    } cases[] = {
        {u"/d/talk.odp", 2, "talk.odp2"}, {u"C:\\d\\talk.odp", 0, "talk.odp0"}, {u"/d/a.odp1", 0, "a.odp1#0"},
        {u"/d/backup#", 3, "backup##3"},  {u"/d/a.odp", 10, "a.odp10"},
    };
    // The folder is streamed so that a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(WorkFolderOf(root, c.listed, c.row), root / c.folder) << c.folder;
}

// Without the "#", "a.odp" at row 10 and "a.odp1" at row 0 would both give "a.odp10". The six
// names are paired with rows 0 to 119, 720 folders in all, and insert reports false for any folder
// met twice.
TEST(WorkFolderNames, WorkFolderNamesCollideForNoTwoRows)
{
    // Names built to meet: a name plus a position against another name plus another.
    const std::vector<std::u16string> names = {u"a.odp", u"a.odp1", u"a.odp10", u"a.odp#", u"a.odp1#", u"a.odp#1"};
    // One set across all names, so a clash between two different names fails as well as one within
    // a name.
    std::set<fs::path> seen;
    for (const std::u16string& name : names) {
        for (int row = 0; row < 120; ++row)
            EXPECT_TRUE(seen.insert(WorkFolderOf("/r", u"/x/" + name, row)).second);
    }
    // An empty root gives an empty path, never a bare relative name.
    EXPECT_TRUE(WorkFolderOf({}, u"/x/a.odp", 0).empty()) << "no root, no folder in the current directory";
}

// A name too long for a folder keeps its start and its extension, and a mark
// of the whole name keeps two names with the same start apart.
TEST(ShortenedNames, KeepTheStartTheExtensionAndWholeCharacters)
{
    const std::string e = "\xc3\xa9"; // é, two bytes
    std::string accented;
    // 140 two-byte characters make 280 bytes, more than any limit below.
    for (int i = 0; i < 140; ++i)
        accented += e;
    // In the first case, 242 "a" bytes, "~" and ".odp" take 247 of 255 bytes, which leaves up to 8
    // bytes between "~" and the extension.
    const struct
    {
        std::string name;
        // The byte limit that the shortened name must fit.
        std::size_t maxBytes;
        std::string start;     // the shortened name begins with it
        std::string extension; // and ends with it
    } cases[] = {
        {std::string(300, 'a') + ".odp", 255, std::string(242, 'a') + "~", ".odp"},
        {std::string(250, 'a') + ".odp", 248, std::string(235, 'a') + "~", ".odp"},
        {accented + ".odp", 255, accented.substr(0, 242) + "~", ".odp"},
        {"x" + accented + ".odp", 255, "x" + accented.substr(0, 240) + "~", ".odp"},
        {"report." + std::string(300, 'b'), 255, "report." + std::string(200, 'b'), ""},
        {std::string(300, '.'), 255, std::string(200, '.'), ""},
    };
    // In the fourth case, "x" and 121 characters would be 243 bytes, which cuts nothing. To stay
    // on a character boundary the start keeps 241 bytes, one fewer than in the third case. When
    // the would-be extension is itself very long, only the start is checked and the expected
    // ending is empty.
    for (const auto& c : cases) {
        const std::string shortened = ShortenedName(c.name, c.maxBytes);
        EXPECT_LE(shortened.size(), c.maxBytes) << shortened;
        // Cutting on a character boundary may leave at most one byte of a two-byte character
        // unused, so 254 is allowed.
        EXPECT_GE(shortened.size(), c.maxBytes - 1) << "no more than a character's bytes unused: " << shortened;
        EXPECT_TRUE(shortened.starts_with(c.start)) << shortened;
        EXPECT_TRUE(shortened.ends_with(c.extension)) << shortened;
        EXPECT_TRUE(platform::IsUtf8(shortened)) << "no character cut in half: " << shortened;
        // Shortening must be deterministic, or the same name would map to a different folder on
        // another call.
        EXPECT_EQ(ShortenedName(c.name, c.maxBytes), shortened) << "the same name is shortened alike";
    }
    // Under the default limit, a name of up to 255 bytes comes back unchanged.
    EXPECT_EQ(ShortenedName("talk.odp"), "talk.odp");
    EXPECT_EQ(ShortenedName(std::string(255, 'a')), std::string(255, 'a'));
    const std::string start(260, 's');
    // Both names share their first 260 bytes, so their kept starts are equal; only the mark of the
    // whole name can tell them apart.
    EXPECT_NE(ShortenedName(start + "one.odp"), ShortenedName(start + "two.odp"));
}

// Three endings (an extension, a digit, a two-byte character), three lengths and five rows make 45
// folders. Each must fit in 255 bytes, end with its row, and differ from every other.
TEST(WorkFolderNames, LongNamesFitWithTheirPositionAndNeverShareAFolder)
{
    std::set<fs::path> seen;
    for (const std::string& ending : {std::string(".odp"), std::string("1"), std::string(".o\xc3\xa9")}) {
        for (const std::size_t length : {249u, 253u, 255u}) {
            // The length counts bytes: ".o" plus the two-byte character is 4 bytes, the same as
            // ".odp".
            std::string name = std::string(length - ending.size(), 'n') + ending;
            for (const int row : {0, 7, 10, 70, 12345}) {
                const fs::path folder = WorkFolderOfName("/r", name, row);
                EXPECT_LE(folder.filename().native().size(), 255u) << folder;
                EXPECT_TRUE(folder.filename().native().ends_with(std::to_string(row))) << folder;
                EXPECT_TRUE(seen.insert(folder).second) << folder;
            }
        }
    }
    // 251 + 4 bytes is already 255, so adding "3" forces shortening, and the row is written after
    // the kept extension.
    const fs::path shortened = WorkFolderOfName("/r", std::string(251, 't') + ".odp", 3);
    EXPECT_TRUE(shortened.filename().native().ends_with(".odp3")) << "the extension stays before the position";
    // 250 + 4 + 1 is exactly 255 bytes, so nothing is cut.
    EXPECT_EQ(WorkFolderOfName("/r", std::string(250, 't') + ".odp", 3).filename().native(),
              std::string(250, 't') + ".odp3")
        << "a name that fits with its position is kept whole";
}

// A link to another folder at talk.odp0 and a real folder at talk.odp1 are both refused with
// EEXIST, and neither failure leaves the handle open.
TEST(WorkFolderCreation, PlantedFolderOrLinkIsRefusedNotFollowed)
{
    TempDir dir;
    TempDir victim;
    // The link points at victim, which must still be empty at the end.
    fs::create_directory_symlink(victim.Path(), dir / "talk.odp0");
    fs::create_directory(dir / "talk.odp1");
    platform::FileHandle handle;
    EXPECT_EQ(CreateWorkFolder(dir / "talk.odp0", handle), EEXIST);
    EXPECT_EQ(CreateWorkFolder(dir / "talk.odp1", handle), EEXIST);
    EXPECT_FALSE(handle.Valid());

    // A free name succeeds with 0 and opens the handle on the new folder.
    ASSERT_EQ(CreateWorkFolder(dir / "talk.odp2", handle), 0);
    struct stat st = {};
    ASSERT_EQ(stat((dir / "talk.odp2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "nobody else can plant anything below it";
    // Reached through the handle, a renamed folder is still the one we made.
    fs::rename(dir / "talk.odp2", dir / "moved");
    // The old name now leads to victim, so a lookup by name would write there.
    fs::create_directory_symlink(victim.Path(), dir / "talk.odp2");
    WriteFileBytes(PathThroughHandle(handle) / "content.xml", "x");
    // The write lands in the renamed folder and not in victim, so the handle keeps the folder
    // itself and not its name.
    EXPECT_TRUE(fs::exists(dir / "moved" / "content.xml"));
    EXPECT_TRUE(fs::is_empty(victim.Path()));
}

// Sets TMPDIR while it lives.
class TempFolderOverride
{
public:
    // Any earlier value is saved before it is overwritten.
    explicit TempFolderOverride(const fs::path& folder)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_saved = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    // Restores the saved value, or removes TMPDIR if it was unset, so later tests see the
    // environment as it was.
    ~TempFolderOverride()
    {
        if (m_saved)
            setenv("TMPDIR", m_saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Copying is deleted, so the saved value is restored by one object only.
    TempFolderOverride(const TempFolderOverride&) = delete;
    TempFolderOverride& operator=(const TempFolderOverride&) = delete;

private:
    // Empty when TMPDIR was unset before.
    std::optional<std::string> m_saved;
};

// The default root is "ImpTmp" inside "tavrel-deckmend-" plus the user id, inside TMPDIR. Both
// overloads agree, and the per-user folder is made with mode 0700.
TEST(DefaultWorkRoot, IsImpTmpInTheUsersOwnTemporaryFolderAndNoneWhenThatIsALink)
{
    TempDir dir;
    const fs::path own = dir / ("tavrel-deckmend-" + std::to_string(getuid()));
    {
        const TempFolderOverride temp(dir.Path());
        fs::path root;
        EXPECT_EQ(DefaultWorkRoot(root), 0);
        EXPECT_EQ(root, own / "ImpTmp");
        EXPECT_EQ(DefaultWorkRoot(), own / "ImpTmp");
        struct stat st = {};
        ASSERT_EQ(stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A private temporary folder that is a link is refused, with the reason.
    fs::create_directory(dir / "tmp-link");
    // Inside tmp-link, the per-user name is a link back to dir, so following it would still reach
    // a real folder.
    fs::create_directory_symlink(dir.Path(), dir / "tmp-link" / own.filename());
    const TempFolderOverride temp(dir / "tmp-link");
    // Root starts out non-empty, to show that a failure empties it.
    fs::path root = "/left/over";
    EXPECT_EQ(DefaultWorkRoot(root), ELOOP);
    EXPECT_TRUE(root.empty());
    // The overload that returns only a path gives an empty one on failure.
    EXPECT_TRUE(DefaultWorkRoot().empty());
}

// Setting aside renames the root to a sibling in the same parent, so a fresh root can be made
// while the old tree still waits to be deleted.
TEST(WorkRootClearing, SetAsideFreesTheRootAtOnceAndAbandonedTreesAreSweptLater)
{
    TempDir dir;
    const fs::path root = dir / "ImpTmp";
    fs::create_directories(root / "talk.odp0" / "Pictures");
    WriteFileBytes(root / "talk.odp0" / "Pictures" / "a.png", "picture");

    const fs::path aside = SetAsideWorkRoot(root);
    ASSERT_FALSE(aside.empty());
    EXPECT_FALSE(fs::exists(root)) << "a new work root can be made at once";
    EXPECT_EQ(aside.parent_path(), dir.Path());
    EXPECT_TRUE(fs::exists(aside / "talk.odp0" / "Pictures" / "a.png"));
    // With no root left, the call must not hand back the name that is already used.
    EXPECT_NE(SetAsideWorkRoot(root), aside) << "nothing to move: no name is handed out";
    EXPECT_TRUE(SetAsideWorkRoot({}).empty());
    DeleteSetAside(aside);
    EXPECT_FALSE(fs::exists(aside));

    // A process that ended before deleting its set-aside tree, one that still
    // runs (this one) and names that only look alike.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    // Set-aside trees are named "<root name>.discarded.<pid>.<count>". The ended child's pid marks
    // abandoned, and this process's pid marks living.
    const fs::path abandoned = dir / ("ImpTmp.discarded." + std::to_string(child) + ".0");
    const fs::path living = dir / ("ImpTmp.discarded." + std::to_string(getpid()) + ".7");
    for (const fs::path& folder :
         {abandoned / "x.odp0", living / "y.odp0", dir / "ImpTmp.discarded" / "z", dir / "Other.discarded.1.0" / "w"})
        fs::create_directories(folder);
    fs::create_directories(root / "talk.odp0");
    // Clearing removes the root only; trees left by other processes stay.
    ClearWorkRoot(root);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(abandoned)) << "clearing never waits for what others left";
    // The sweep plan points at the root's parent, where the set-aside trees lie.
    const platform::BackgroundSweep::Plan plan = LeftoverSweepPlan(root);
    EXPECT_EQ(plan.folder, dir.Path());
    // Exactly one tree is swept: living has a running pid, "ImpTmp.discarded" has no pid, and
    // "Other" has another root name.
    EXPECT_EQ(platform::SweepLeftovers(plan.folder, plan.kinds, 0, {}).cleared, 1u);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(living / "y.odp0")) << "its own process may still be deleting it";
    EXPECT_TRUE(fs::exists(dir / "ImpTmp.discarded" / "z"));
    EXPECT_TRUE(fs::exists(dir / "Other.discarded.1.0" / "w"));
}

// The command line clears its own work root the same way, without a window.
TEST(WorkRootClearing, ClearWorkRootRemovesTheRootAndNeverFollowsALink)
{
    TempDir dir;
    TempDir outside;
    WriteFileBytes(outside / "keep", "not ours");
    const fs::path root = dir / "root";
    fs::create_directories(root / "talk.odp0" / "Pictures");
    WriteFileBytes(root / "talk.odp0" / "Pictures" / "a.png", "picture");
    // A link inside the tree leads to outside; clearing must remove the link and not what it
    // points at.
    fs::create_directory_symlink(outside.Path(), root / "talk.odp0" / "link");
    ClearWorkRoot(root);
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(ReadFileBytes(outside / "keep"), "not ours");

    ClearWorkRoot(root); // gone already: nothing to do
    ClearWorkRoot({});   // none: nothing to do
    EXPECT_FALSE(fs::exists(root));
    // Only the root goes; its parent stays.
    EXPECT_TRUE(fs::exists(dir.Path()));
}

} // namespace
