// deckmend: the window. The single-instance claim (one copy per user) is made
// before anything else runs and held until the process ends.
#include "app/CPellamApp.h"
#include "app/PathText.h"
#include "app/SingleInstanceGuard.h"

#include <QApplication>

static SingleInstanceGuard g_singleInstance;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CPellamApp::SetUpApplication();
    CPellamApp app;
    // From argv itself, after Qt took its own options: a file name that is not
    // UTF-8 keeps its bytes (Qt's own list would have lost them).
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << PathText(argv[i]);
    if (!app.InitInstance(g_singleInstance, arguments))
        return 1;
    return QApplication::exec();
}
