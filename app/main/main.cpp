// deckmend: the window. The single-instance claim (one copy per user) is made
// before anything else runs and held until the process ends.
#include "app/CPellamApp.h"
#include "app/SingleInstanceGuard.h"

#include <QApplication>

static SingleInstanceGuard g_singleInstance;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CPellamApp::SetUpApplication();
    CPellamApp app;
    if (!app.InitInstance(g_singleInstance, QApplication::arguments().mid(1)))
        return 1;
    return QApplication::exec();
}
