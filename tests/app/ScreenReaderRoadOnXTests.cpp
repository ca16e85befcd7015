// The whole road through AT-SPI alone, with the real program on an X server and
// an accessibility bus of its own: the client (atspi_road.py beside this file)
// types the files into the Open dialog's edit, finds Repair inert under the dialog
// opened again, repairs, reads each row's outcome, previews a row by selecting it,
// types the destination, saves, answers every box and quits; the repaired files
// must be where they were sent. At scale factor 2 as well, where what the
// bridge tells of the window's place must still be what X has.
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

class ScreenReaderRoadOnX : public ::testing::TestWithParam<int>
{
};

TEST_P(ScreenReaderRoadOnX, SelectRepairReadDestinationSaveAndExitThroughTheBridgeAlone)
{
    const QString program = QStringLiteral(DECKMEND_BINARY_DIR "/app/deckmend");
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    // Its windows must come up in time: CTest runs it on its own (app.ScreenReaderRoadOnX).
    if (qEnvironmentVariableIsEmpty("DECKMEND_RUN_ALONE"))
        GTEST_SKIP() << "runs alone as app.ScreenReaderRoadOnX";
    // The system's interpreter, which the Debian bindings serve.
    const QString python = QStringLiteral("/usr/bin/python3");
    for (const char* tool : {"xvfb-run", "dbus-run-session", "unshare"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    if (!QFileInfo::exists(launcher))
        GTEST_SKIP() << "the accessibility bus (at-spi2-core) is not installed";
    if (QProcess::execute(python, {"-c", "import pyatspi"}) != 0)
        GTEST_SKIP() << "the AT-SPI bindings (python3-pyatspi) are not installed";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "deckmend is not built";
    if (QProcess::execute("unshare", {"-rn", "true"}) != 0)
        GTEST_SKIP() << "no network namespace can be made here";

    TempDir temp;
    std::filesystem::create_directories(temp / "in");
    std::filesystem::create_directories(temp / "out");
    for (const char* name : {"harbour-talk-cut-60.odp", "harbour-talk-no-directory.odp"})
        std::filesystem::copy_file(std::filesystem::path(DECKMEND_SOURCE_DIR) / "samples/damaged" / name,
                                   temp / "in" / name);
    // The program starts in the input folder, where its Open dialog looks first.
    const QString script = QStringLiteral(R"(
set -u
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$T/config" TMPDIR="$T" XDG_RUNTIME_DIR="$T"
chmod 700 "$T"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
"$L" --launch-immediately >/dev/null 2>&1 & bus=$!
# The program finds the accessibility bus as it starts: the bus must answer first.
for i in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
cd "$T/in"
QT_SCALE_FACTOR=$SCALE QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$P" 2>"$T/err" & app=$!
timeout 200 "$PY" "$S" $app "$T/in" "$T/out" harbour-talk-cut-60.odp harbour-talk-no-directory.odp
echo "client ended $?"
timeout 20 tail --pid=$app -f /dev/null
kill -0 $app 2>/dev/null && { echo "program still runs"; kill -9 $app; }
wait $app; echo "program ended $?"
kill $bus 2>/dev/null
grep -v -e 'XDG_RUNTIME_DIR' -e '^$' "$T/err" | head -n 20
)");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("P", program);
    env.insert("L", launcher);
    env.insert("PY", python);
    env.insert("S", QStringLiteral(DECKMEND_SOURCE_DIR "/tests/app/atspi_road.py"));
    env.insert("T", QString::fromStdString(temp.Path().string()));
    env.insert("SCALE", QString::number(GetParam()));
    run.setProcessEnvironment(env);
    run.start("unshare", {"-rn", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--", "bash",
                          "-c", script});
    ASSERT_TRUE(run.waitForFinished(280000));
    const std::string out = run.readAllStandardOutput().toStdString() + run.readAllStandardError().toStdString();
    for (const char* step :
         {"listed 2 files", "the frame's extents are the X window's", "repair under the Open dialog did nothing",
          "about answered at once", "row 0: harbour-talk-cut-60.odp -> repaired",
          "row 1: harbour-talk-no-directory.odp -> repaired", "the preview is the image", "destination typed",
          "saved:", "road complete", "client ended 0", "program ended 0"})
        EXPECT_NE(out.find(step), std::string::npos) << step << "\n" << out;
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "NOVRAK_harbour-talk-cut-60.odp")) << out;
    EXPECT_TRUE(std::filesystem::exists(temp / "out" / "NOVRAK_harbour-talk-no-directory.odp")) << out;
}

INSTANTIATE_TEST_SUITE_P(AtScaleFactor, ScreenReaderRoadOnX, ::testing::Values(1, 2));
