// deckmend-render: a developer tool that writes what the drawing effects, the
// markup layer and the rich message box produce, so they can be looked at.

#include "tools/render/Commands.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

void PrintUsage()
{
    std::fprintf(
        stderr,
        "usage: deckmend-render effect --effect N --size WxH --colors BEGIN,MIDDLE,END [--granularity G] OUT.png\n"
        "       deckmend-render markup [--dpi 96] TEXT\n"
        "       deckmend-render text [--wrap N] [--scale S] OUT.png TEXT\n"
        "       deckmend-render msgbox [--style-word 0x40] [OPTIONS] (--out OUT.png | --show) TEXT\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Off screen, except for a box that is to be shown on the display.
    bool show = false;
    for (int i = 1; i < argc; ++i)
        show = show || std::strcmp(argv[i], "--show") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !show)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        PrintUsage();
        return 2;
    }
    const QString command = args.takeFirst();
#ifdef DECKMEND_RENDER_EFFECT
    if (command == "effect")
        return RunEffectCommand(args);
#endif
#ifdef DECKMEND_RENDER_MARKUP
    if (command == "markup")
        return RunMarkupCommand(args);
#endif
#ifdef DECKMEND_RENDER_TEXT
    if (command == "text")
        return RunTextCommand(args);
#endif
#ifdef DECKMEND_RENDER_MSGBOX
    if (command == "msgbox")
        return RunMessageBoxCommand(args);
#endif
    PrintUsage();
    return 2;
}
