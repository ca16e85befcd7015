// Tree walks and removal: order, links, depth beyond the descriptor limit, and
// the removal of temporaries whose owner is gone.

#include "platform/FolderTree.h"
#include "platform/StaleTemporaries.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Collects each entry's relative path, with a trailing slash on folders, and expects
// WalkFolderTree to return 0. The list is sorted because the order in which a folder's entries are
// read is not specified.
std::vector<std::string> Walk(const fs::path& top)
{
    std::vector<std::string> seen;
    EXPECT_EQ(platform::WalkFolderTree(top,
                                       [&](const platform::TreeEntry& e) {
                                           seen.push_back(std::string(e.relative) +
                                                          (e.kind == platform::PathKind::Folder ? "/" : ""));
                                           return platform::TreeVisit::Continue;
                                       }),
              0);
    std::sort(seen.begin(), seen.end());
    return seen;
}

// Limits this process's descriptors while alive.
class DescriptorLimit
{
public:
    // Lowers only the soft limit and keeps the hard one, which is what allows the destructor to
    // raise it back to the saved values.
    explicit DescriptorLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }

private:
    rlimit m_old{};
};

// A chain of depth folders named "d", with a file at the bottom; built through
// descriptors, since its path is longer than any path the system takes.
void MakeDeepChain(const fs::path& top, int depth)
{
    // Each level creates the child and opens it relative to its parent's descriptor, then closes
    // the parent. At most two descriptors are open at a time, and no full path is ever formed.
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int child = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = child;
    }
    // The bottom file is created and closed at once; only its presence matters.
    close(openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644));
    close(fd);
}

TEST(FolderTree, WalksEveryEntryWithRelativePathsAndNeverFollowsLinks)
{
    TempDir dir;
    const fs::path top = dir / "top";
    fs::create_directories(top / "a" / "b");
    WriteFileBytes(top / "a" / "b" / "x.png", "x");
    WriteFileBytes(top / "c.xml", "c");
    TempDir outside;
    WriteFileBytes(outside / "secret", "s");
    // The link points at a folder holding a file. The walk lists "link" without a slash and
    // nothing beneath it, so the link is reported as itself and never entered.
    fs::create_directory_symlink(outside.Path(), top / "link");
    EXPECT_EQ(Walk(top), (std::vector<std::string>{"a/", "a/b/", "a/b/x.png", "c.xml", "link"}));
}

TEST(FolderTree, ContentsOfAFolderComeRightAfterIt)
{
    TempDir dir;
    fs::create_directories(dir / "f");
    WriteFileBytes(dir / "f" / "inner", "i");
    WriteFileBytes(dir / "g", "g");
    std::vector<std::string> order;
    (void)platform::WalkFolderTree(dir.Path(), [&](const platform::TreeEntry& e) {
        order.emplace_back(e.relative);
        return platform::TreeVisit::Continue;
    });
    // Only the entry right after "f" is checked. It must be f's content, visited before any
    // sibling of f.
    const auto f = std::find(order.begin(), order.end(), "f");
    ASSERT_NE(f, order.end());
    ASSERT_NE(f + 1, order.end());
    EXPECT_EQ(*(f + 1), "f/inner");
}

TEST(FolderTree, DeletesATreeDeeperThanTheDescriptorLimitAndKeepsTheTop)
{
    TempDir dir;
    const fs::path top = dir / "top";
    fs::create_directory(top);
    MakeDeepChain(top, 2000);
    {
        // With 64 descriptors against 2000 levels, deletion cannot hold one descriptor per level.
        // The inner block restores the limit before the checks below.
        DescriptorLimit limit(64);
        EXPECT_EQ(platform::DeleteTreeContents(top), 0);
    }
    EXPECT_TRUE(fs::is_directory(top));
    EXPECT_TRUE(fs::is_empty(top));
}

TEST(FolderTree, RemovingATreeRemovesLinksButNotWhatTheyPointAt)
{
    TempDir dir;
    TempDir outside;
    WriteFileBytes(outside / "keep", "k");
    const fs::path top = dir / "top";
    fs::create_directories(top / "sub");
    // The link sits inside a subfolder, so RemoveTree has to meet it partway down. The check on
    // "keep" shows the link's target survives.
    fs::create_directory_symlink(outside.Path(), top / "sub" / "link");
    EXPECT_EQ(platform::RemoveTree(top), 0);
    EXPECT_FALSE(fs::exists(top));
    EXPECT_EQ(ReadFileBytes(outside / "keep"), "k");
}

TEST(StaleTemporaries, KeepsLockedAndYoungTemporariesAndOtherNames)
{
    TempDir dir;
    WriteFileBytes(dir / "OPCyoung", "y");
    WriteFileBytes(dir / "other", "o");
    // The handle keeps the lock held for the whole test, so the file counts as owned.
    platform::FileHandle held(open((dir / "OPCheld").c_str(), O_RDWR | O_CREAT, 0600));
    ASSERT_EQ(platform::LockAsOwner(held.Fd()), 0);
    // Called without the third argument used in the tests below, nothing is removed. The fresh
    // unlocked file, the locked one and the name without the prefix all stay.
    EXPECT_EQ(platform::RemoveStaleTemporaries(dir.Path(), "OPC"), 0u);
    EXPECT_TRUE(fs::exists(dir / "OPCyoung"));
    EXPECT_TRUE(fs::exists(dir / "OPCheld"));
    EXPECT_TRUE(fs::exists(dir / "other"));
}

TEST(StaleTemporaries, RemovesFilesAndTreesWhoseOwnerIsGone)
{
    TempDir dir;
    WriteFileBytes(dir / "OPCgone", "g");
    fs::create_directories(dir / "ImpTmp-cli-gone" / "talk.odp0" / "Pictures");
    WriteFileBytes(dir / "ImpTmp-cli-gone" / "talk.odp0" / "Pictures" / "a.png", "a");
    platform::FileHandle live;
    fs::create_directory(dir / "ImpTmp-cli-live");
    ASSERT_EQ(platform::OpenAndLockFolder(dir / "ImpTmp-cli-live", live), 0);
    // With 0 passed, the unlocked file counts as a leftover. Each call looks only at names with
    // its own prefix and returns how many it removed, so each returns one. The folder locked
    // through OpenAndLockFolder stays.
    EXPECT_EQ(platform::RemoveStaleTemporaries(dir.Path(), "OPC", 0), 1u);
    EXPECT_EQ(platform::RemoveStaleTemporaries(dir.Path(), "ImpTmp-cli-", 0), 1u);
    EXPECT_FALSE(fs::exists(dir / "OPCgone"));
    EXPECT_FALSE(fs::exists(dir / "ImpTmp-cli-gone"));
    EXPECT_TRUE(fs::exists(dir / "ImpTmp-cli-live"));
}

TEST(StaleTemporaries, ASweepLeavesWhatItsLimitCutsOffForTheNextOne)
{
    TempDir dir;
    const platform::LeftoverKind kinds[] = {{"ImpTmp-cli-", platform::LeftoverKind::Owner::Lock},
                                            {"OPC", platform::LeftoverKind::Owner::Lock}};
    // Each tree holds talk.odp0, Pictures and 50 files, which makes 53 entries counting its top
    // folder.
    for (const char* name : {"ImpTmp-cli-a", "ImpTmp-cli-b"}) {
        fs::create_directories(dir / name / "talk.odp0" / "Pictures");
        for (int i = 0; i < 50; ++i)
            WriteFileBytes(dir / name / "talk.odp0" / "Pictures" / (std::to_string(i) + ".png"), "p");
    }
    WriteFileBytes(dir / "OPCgone", "g");
    platform::FileHandle live;
    fs::create_directory(dir / "ImpTmp-cli-live");
    ASSERT_EQ(platform::OpenAndLockFolder(dir / "ImpTmp-cli-live", live), 0);

    // A limit reached already, by its deadline or by a stop: everything stays,
    // and what is left over is counted (the live one is not).
    std::atomic<bool> stop{true};
    // Both limits are reached before any work starts: one has a deadline of now, the other an
    // endless deadline with the stop flag already set.
    for (const platform::SweepLimit& limit :
         {platform::SweepLimit{std::chrono::steady_clock::now(), nullptr},
          platform::SweepLimit{std::chrono::steady_clock::time_point::max(), &stop}}) {
        const platform::SweepTally none = platform::SweepLeftovers(dir.Path(), kinds, 0, limit);
        EXPECT_EQ(none.cleared, 0u);
        EXPECT_EQ(none.entries, 0u);
        // The count of 3 covers trees a and b and the file OPCgone; the locked live folder is not
        // a leftover.
        EXPECT_EQ(none.left, 3u);
        EXPECT_TRUE(fs::exists(dir / "ImpTmp-cli-a" / "talk.odp0" / "Pictures" / "0.png"));
    }

    // A tree half removed is still a leftover, and the next sweep finishes it.
    std::size_t removed = 0;
    // An empty limit means no limit. This removes Pictures' 50 files and Pictures itself, making
    // 51, and leaves a's top and talk.odp0 behind.
    EXPECT_TRUE(platform::RemoveTreeWithin(dir / "ImpTmp-cli-a" / "talk.odp0" / "Pictures", {}, removed));
    EXPECT_EQ(removed, 51u);
    const platform::SweepTally all = platform::SweepLeftovers(dir.Path(), kinds, 0, {});
    EXPECT_EQ(all.cleared, 3u);
    EXPECT_EQ(all.entries, 2u + 53u + 1u); // what was left of a, all of b, the file
    EXPECT_EQ(all.left, 0u);
    // Only the locked folder is left in the temporary folder.
    EXPECT_EQ(std::vector<std::string>{"ImpTmp-cli-live"}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }());
}

TEST(StaleTemporaries, AProcessLeftoverGoesOnlyOnceItsProcessIsGone)
{
    TempDir dir;
    // The child exits at once and is reaped, so its pid names a process that no longer exists.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const platform::LeftoverKind kinds[] = {{"ImpTmp.discarded.", platform::LeftoverKind::Owner::Process}};
    // The names cover a dead pid with a ".0" suffix, this process's own pid, a dead pid followed
    // by "x", and the bare prefix. Only the first should go.
    for (const std::string& name :
         {"ImpTmp.discarded." + std::to_string(child) + ".0", "ImpTmp.discarded." + std::to_string(getpid()) + ".3",
          "ImpTmp.discarded." + std::to_string(child) + "x", std::string("ImpTmp.discarded.")})
        fs::create_directories(dir / name / "talk.odp0");
    EXPECT_EQ(platform::SweepLeftovers(dir.Path(), kinds, 10, {}).cleared, 1u);
    EXPECT_FALSE(fs::exists(dir / ("ImpTmp.discarded." + std::to_string(child) + ".0")));
    EXPECT_TRUE(fs::exists(dir / ("ImpTmp.discarded." + std::to_string(getpid()) + ".3"))) << "its own";
    EXPECT_TRUE(fs::exists(dir / ("ImpTmp.discarded." + std::to_string(child) + "x")));
}

} // namespace
