// Application start: the single-instance claim, in this process and between
// real copies of the program on an X server, and files given on the command line.
#include "app/CPellamApp.h"
#include "app/SingleInstanceGuard.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>

TEST(SingleInstanceGuard, SecondClaimFailsUntilTheFirstIsGone)
{
    const std::string name = "deckmend-test-" + std::to_string(::getpid());
    auto first = std::make_unique<SingleInstanceGuard>(name);
    EXPECT_EQ(first->CreationError(), 0);
    EXPECT_FALSE(first->AnotherCopyRuns());
    {
        SingleInstanceGuard second(name);
        EXPECT_EQ(second.CreationError(), EADDRINUSE);
        EXPECT_TRUE(second.AnotherCopyRuns());
    }
    first.reset();
    SingleInstanceGuard third(name);
    EXPECT_FALSE(third.AnotherCopyRuns());
}

// The claim is per user: another user's copy leaves this user free to start
// one, and the user's own second copy is still refused. The default user is the
// process's own.
TEST(SingleInstanceGuard, EachUserHasAClaimOfItsOwn)
{
    const std::string name = "deckmend-users-" + std::to_string(::getpid());
    const uid_t me = ::getuid();
    const uid_t other = me + 1;
    SingleInstanceGuard mine(name, me);
    SingleInstanceGuard theirs(name, other);
    EXPECT_EQ(mine.CreationError(), 0);
    EXPECT_EQ(theirs.CreationError(), 0);
    SingleInstanceGuard theirSecond(name, other);
    EXPECT_TRUE(theirSecond.AnotherCopyRuns());
    SingleInstanceGuard mySecond(name);
    EXPECT_EQ(mySecond.CreationError(), EADDRINUSE);
    EXPECT_TRUE(mySecond.AnotherCopyRuns());
}

TEST(CPellamApp, CommandLineFilesAreTheExistingOnesMadeAbsolute)
{
    TempDir temp;
    WriteFileBytes(temp / "a.odp", "x");
    WriteFileBytes(temp / "b.ODP", "x");
    const QString a = QString::fromStdString((temp / "a.odp").string());
    const QString b = QString::fromStdString((temp / "b.ODP").string());
    const QString missing = QString::fromStdString((temp / "gone.odp").string());
    const QString folder = QString::fromStdString(temp.Path().string());
    EXPECT_EQ(CPellamApp::FilesOf({b, missing, folder, a}), (QStringList{b, a}));
}

// Real copies of the program on an X server of their own, in a network
// namespace of their own so that no other copy on this machine interferes.
TEST(SingleInstanceOnX, SecondCopyEndsWithTheMessageAndANewOneStartsAfterTheFirst)
{
    const QString program = QStringLiteral(DECKMEND_BINARY_DIR "/app/deckmend");
    // Its windows must appear within a minute: CTest runs it once more on its own,
    // with nothing else competing (app.SingleInstanceOnX), and only there.
    if (qEnvironmentVariableIsEmpty("DECKMEND_RUN_ALONE"))
        GTEST_SKIP() << "runs alone as app.SingleInstanceOnX";
    for (const char* tool : {"xvfb-run", "xdotool", "xprop", "unshare"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "deckmend is not built";
    if (QProcess::execute("unshare", {"-rn", "true"}) != 0)
        GTEST_SKIP() << "no network namespace can be made here";

    TempDir temp;
    const QString script = QStringLiteral(R"(
set -u
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$T/config" TMPDIR="$T" XDG_RUNTIME_DIR="$T"
chmod 700 "$T"
# The keyboard library of X reads past its buffers with strndup, which strict
# string checks of a sanitized build report; nothing of ours is involved.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
ready() { timeout 60 xdotool search --sync --onlyvisible --name '^Open$' >/dev/null; }
"$P" 2>"$T/first.err" & first=$!
ready || { echo "first not ready"; tail -n 20 "$T/first.err"; exit 1; }
# The frame's caption exactly as it stands, nothing appended by the toolkit.
frame=$(xdotool search --onlyvisible --name '^Tavrel Deckmend - v1' | head -n1)
xprop -id "$frame" _NET_WM_NAME | grep -qxF '_NET_WM_NAME(UTF8_STRING) = "Tavrel Deckmend - v1.0"' && echo "caption exact"
"$P" 2>"$T/second.err" & second=$!
box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tavrel Deckmend$' | head -n1)
[ -n "$box" ] && echo "box shown"
xdotool windowfocus --sync "$box" 2>/dev/null; xdotool key --window "$box" Return
timeout 10 tail --pid=$second -f /dev/null; wait $second; echo "second ended $?"
cat "$T/second.err"
kill -0 $first && echo "first runs on"
kill -9 $first; wait $first 2>/dev/null
"$P" 2>"$T/third.err" & third=$!
ready && kill -0 $third && echo "third runs"
cat "$T/third.err" | grep -c "Another instance" || true
kill -TERM $third; wait $third 2>/dev/null
"$P" 2>/dev/null & fourth=$!
ready && kill -0 $fourth && echo "fourth runs"
kill -9 $fourth
)");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("P", program);
    env.insert("T", QString::fromStdString(temp.Path().string()));
    run.setProcessEnvironment(env);
    run.start("unshare", {"-rn", "xvfb-run", "-a", "-s", "-screen 0 1280x900x24", "bash", "-c", script});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_TRUE(out.contains("caption exact")) << out.toStdString();
    EXPECT_TRUE(out.contains("box shown")) << out.toStdString();
    EXPECT_TRUE(out.contains("second ended 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("Another instance of application is already running")) << out.toStdString();
    EXPECT_TRUE(out.contains("first runs on")) << out.toStdString();
    EXPECT_TRUE(out.contains("third runs\n0\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("fourth runs")) << out.toStdString();
}
