// deckmend-view-demo: the main view alone in a top-level window, for looking at
// it and for screenshots. Files given on the command line are listed as a
// confirmed selection; --repair repairs them, --preview ROW clicks a row once the
// repair has ended, --shot FILE saves a picture of the window and quits.
#include "app/CPellamView.h"
#include "controls/CVeskListCtrl.h"
#include "engine/WorkArea.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("deckmend-view-demo"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral(".odp files to list"));
    const QCommandLineOption repair(QStringLiteral("repair"), QStringLiteral("Repair the listed files."));
    const QCommandLineOption preview(QStringLiteral("preview"), QStringLiteral("Preview this row after the repair."),
                                     QStringLiteral("row"));
    const QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("Save a picture of the window and quit."),
                                  QStringLiteral("png"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size, WxH."), QStringLiteral("size"),
                                  QStringLiteral("1100x760"));
    const QCommandLineOption workDir(QStringLiteral("work-dir"), QStringLiteral("Work root to use."),
                                     QStringLiteral("folder"));
    parser.addOptions({repair, preview, shot, size, workDir});
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavrel Deckmend"));
    auto* view = new CPellamView(nullptr, &window,
                                 parser.isSet(workDir) ? std::filesystem::path(parser.value(workDir).toStdString())
                                                       : DefaultWorkRoot());
    window.setCentralWidget(view);
    auto* pane = new QLabel(&window);
    pane->setFixedWidth(500);
    window.statusBar()->addWidget(pane);
    QObject::connect(view, &CPellamView::StatusText, pane, &QLabel::setText);
    QObject::connect(view, &CPellamView::ExitRequested, &window, &QWidget::close);
    const QStringList dims = parser.value(size).split(QLatin1Char('x'));
    window.resize(dims.value(0).toInt(), dims.value(1).toInt());
    window.show();

    const QStringList files = parser.positionalArguments();
    const QString shotPath = parser.value(shot);
    auto finish = [&] {
        if (parser.isSet(preview)) {
            const int row = parser.value(preview).toInt();
            view->FileList()->selectRow(row);
            view->OnListItemSelect(row);
        }
        if (!shotPath.isEmpty())
            QTimer::singleShot(300, &app, [&] {
                window.grab().save(shotPath);
                app.quit();
            });
    };
    QObject::connect(view, &CPellamView::JobEnded, &app, finish);
    QTimer::singleShot(100, &app, [&] {
        if (!files.isEmpty())
            view->AcceptSelection(files);
        if (parser.isSet(repair) && !files.isEmpty())
            view->OnStartRepairJob();
        else
            finish();
    });
    return app.exec();
}
