// The whole road by keyboard alone, with the real program on an X server of its
// own: the file dialog by its key, a typed path, Repair from the menu, the
// destination typed into the folder browser, Save by its key, and every box
// answered by a key; the repaired file must be where it was sent.
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(KeyboardRoadOnX, SelectRepairDestinationSaveAndExitByKeysAlone)
{
    const QString program = QStringLiteral(DECKMEND_BINARY_DIR "/app/deckmend");
    // Its windows must come up in time: CTest runs it on its own (app.KeyboardRoadOnX).
    if (qEnvironmentVariableIsEmpty("DECKMEND_RUN_ALONE"))
        GTEST_SKIP() << "runs alone as app.KeyboardRoadOnX";
    for (const char* tool : {"xvfb-run", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "deckmend is not built";

    TempDir temp;
    std::filesystem::create_directories(temp / "in");
    std::filesystem::create_directories(temp / "out");
    std::filesystem::copy_file(std::filesystem::path(DECKMEND_SOURCE_DIR) / "samples/damaged/harbour-talk-cut-60.odp",
                               temp / "in" / "talk.odp");
    // No window manager: each key goes to the window given the input focus first.
    const QString script = QStringLiteral(R"(
set -u
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$T/config" TMPDIR="$T" XDG_RUNTIME_DIR="$T"
chmod 700 "$T"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
window() { timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n1; }
shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
keys() { w=$1; shift; xdotool windowfocus --sync "$w"; sleep 0.3; xdotool key --clearmodifiers --delay 80 "$@"; }
typed() { xdotool windowfocus --sync "$1"; sleep 0.3; xdotool type --delay 10 "$2"; sleep 0.5; }
# Return until the dialog named $1 is gone (a completion list may take the first).
confirm() { for i in 1 2 3; do shown "$1" || return 0; keys "$2" Return; sleep 1; done; ! shown "$1"; }
"$P" 2>"$T/err" & app=$!
open=$(window '^Open$'); [ -n "$open" ] || { echo "no start dialog"; exit 1; }
keys "$open" Escape
frame=$(window '^Tavrel Deckmend - v1'); [ -n "$frame" ] || { echo "no frame"; exit 1; }
sleep 2.5   # the splash has faded
keys "$frame" ctrl+n
open=$(window '^Open$'); [ -n "$open" ] && echo "dialog by key"
typed "$open" "$T/in/talk.odp"
confirm '^Open$' "$open" && echo "file chosen"
keys "$frame" alt+f r
sleep 4     # the repair of one sample takes well under a second
keys "$frame" alt+f b
browse=$(window '^Select path to save repaired file'); [ -n "$browse" ] && echo "browser by key"
typed "$browse" "$T/out"
confirm '^Select path to save repaired file' "$browse" && echo "destination chosen"
keys "$frame" ctrl+s
for i in $(seq 1 60); do [ -f "$T/out/NOVRAK_talk.odp" ] && break; sleep 0.5; done
[ -f "$T/out/NOVRAK_talk.odp" ] && echo "saved"
notice=$(window '^Tavrel Deckmend$'); [ -n "$notice" ] && echo "notice shown"
keys "$notice" Return; sleep 1
shown '^Tavrel Deckmend$' || echo "notice answered"
keys "$frame" alt+f x
question=$(window '^Tavrel Deckmend$'); [ -n "$question" ] && echo "exit asked"
keys "$question" Return
timeout 20 tail --pid=$app -f /dev/null; wait $app; echo "ended $?"
kill -9 $app 2>/dev/null
cat "$T/err" | grep -v -e 'XDG_RUNTIME_DIR' -e '^$' | head -n 20
)");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("P", program);
    env.insert("T", QString::fromStdString(temp.Path().string()));
    run.setProcessEnvironment(env);
    run.start("xvfb-run", {"-a", "-s", "-screen 0 1280x900x24", "bash", "-c", script});
    ASSERT_TRUE(run.waitForFinished(240000));
    const std::string out = run.readAllStandardOutput().toStdString() + run.readAllStandardError().toStdString();
    for (const char* step : {"dialog by key", "file chosen", "browser by key", "destination chosen", "saved",
                             "notice shown", "notice answered", "exit asked", "ended 0"})
        EXPECT_NE(out.find(step), std::string::npos) << step << "\n" << out;
    EXPECT_TRUE(std::filesystem::is_regular_file(temp / "out" / "NOVRAK_talk.odp")) << out;
}
