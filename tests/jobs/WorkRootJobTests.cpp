// The repair job without a work root: every file fails with the reason, and
// nothing is written anywhere else; and the work area is cleared only once the
// preview has let go of its picture.

#include "engine/WorkArea.h"
#include "jobs/RepairJob.h"
#include "jobs/WorkAreaClearing.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/jobs/RecordingJobUi.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Without a work root nothing is repaired, and nothing is written anywhere else.
TEST(WorkRootFaults, NoWorkRootFailsEveryFileWithAClearMessage)
{
    TempDir dir;
    WriteFileBytes(dir / "talk.odp", "PK\x03\x04 not much");
    // A regular file where a folder is needed, so creating a root beneath it fails with ENOTDIR.
    WriteFileBytes(dir / "file", "a file where the work root's folder goes");
    // Each case pairs a work root with the errno whose text the refusal must quote: the empty root
    // gives ENOENT's text, and the root under a regular file gives ENOTDIR's.
    const struct
    {
        const char* what;
        fs::path root;
        int error;
    } cases[] = {
        {"no work root", {}, ENOENT},
        {"a work root that cannot be made", dir / "file" / "ImpTmp", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same deck is queued twice, so the job must go on after the first refusal and report
        // both files.
        RecordingJobUi ui({(dir / "talk.odp").string(), (dir / "talk.odp").string()});
        std::atomic<bool> running{false};
        const JobThreadParams params{&running, &ui, c.root};
        StartRepairJob(ui, params);
        // The job thread is joined before any check, so every log line, outcome and row state has
        // been recorded by then.
        std::thread(RepairJobProc, params).join();

        const std::string reason = platform::ErrorText(c.error);
        const std::vector<std::string> lines = ui.LogFor((dir / "talk.odp").string());
        const std::string refused = " cannot be repaired, there is no work folder: " + reason + "....\r\n";
        // For each file the refusal line comes first and then the not-repaired line, so two files
        // give four lines in that order.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{refused, " not Repaired....\r\n", refused, " not Repaired....\r\n"}));
        EXPECT_EQ(ui.outcomes, std::vector<std::string>(2, "not repaired: there is no work folder: " + reason));
        for (const RecordingJobUi::Row& row : ui.rows) {
            EXPECT_EQ(row.mark, 0);
            EXPECT_EQ(row.image, RowImagePlain);
        }
        // An empty root joined to the per-file folder name would be a relative path, so this looks
        // for a stray folder in the current directory.
        EXPECT_FALSE(fs::exists("talk.odp0")) << "nothing in the current directory";
        // The running flag ends cleared even though every file failed.
        EXPECT_FALSE(running.load());
    }
}

// The window's default root could not be had: the reason is the private
// folder's, never a made-up one.
TEST(WorkRootFaults, NoDefaultRootTellsWhy)
{
    TempDir dir;
    WriteFileBytes(dir / "talk.odp", "PK\x03\x04 not much");
    fs::create_directory(dir / "elsewhere");
    // A symlink stands where the per-user private folder is looked for under TMPDIR, so the
    // default root must be refused with ELOOP's text.
    fs::create_directory_symlink(dir / "elsewhere", dir / ("tavrel-deckmend-" + std::to_string(::getuid())));
    const char* saved = std::getenv("TMPDIR");
    // Null and a set value are kept apart so that an unset TMPDIR is unset again afterwards, not
    // set to empty.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    ASSERT_TRUE(DefaultWorkRoot().empty());
    RecordingJobUi ui({(dir / "talk.odp").string()});
    std::atomic<bool> running{false};
    const JobThreadParams params{&running, &ui, DefaultWorkRoot()};
    StartRepairJob(ui, params);
    std::thread(RepairJobProc, params).join();
    // TMPDIR is restored before the check, so a failing expectation does not leak the changed
    // environment into later tests.
    if (saved != nullptr)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(ui.outcomes,
              std::vector<std::string>{"not repaired: there is no work folder: " + platform::ErrorText(ELOOP)});
}

TEST(WorkAreaClearing, ThePreviewLetsGoFirst)
{
    TempDir dir;
    const fs::path root = dir / "ImpTmp";
    fs::create_directories(root / "talk.odp0" / "Pictures");
    RecordingJobUi ui;
    // Runs when the preview state is set; the root still existing at that moment shows the preview
    // is blanked before anything is deleted.
    ui.onPreview = [&root] { EXPECT_TRUE(fs::exists(root)) << "the preview is blank before anything is deleted"; };
    ClearWorkArea(ui, root);
    // Blanking the preview is the only UI call that clearing makes.
    EXPECT_EQ(ui.calls, std::vector<std::string>{"SetPreviewState blank"});
    EXPECT_FALSE(fs::exists(root));
}

} // namespace
