// deckmend-view-demo: the main view alone in a top-level window, for looking at
// it and for screenshots. Files given on the command line are listed as a
// confirmed selection; --repair repairs them, --preview ROW clicks a row once the
// repair has ended, --shot FILE saves a picture of the window and quits.
// --look ID shows the whole main window (menu, toolbar, status bar) in that
// look instead; --shot-during FILE saves a picture while the repair is a third
// done (list enough files for it to take a while).
#include "app/CEstProgressCtrl.h"
#include "app/CMainFrame.h"
#include "app/CPellamView.h"
#include "app/PathText.h"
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
    const QCommandLineOption look(QStringLiteral("look"), QStringLiteral("The whole main window, in look 210 to 218."),
                                  QStringLiteral("id"));
    const QCommandLineOption shotDuring(QStringLiteral("shot-during"),
                                        QStringLiteral("Save a picture while the repair is a third done."),
                                        QStringLiteral("png"));
    parser.addOptions({repair, preview, shot, size, workDir, look, shotDuring});
    parser.process(app);

    const std::filesystem::path root = parser.isSet(workDir) ? TextPath(parser.value(workDir)) : DefaultWorkRoot();
    std::unique_ptr<QMainWindow> holder;
    CPellamView* view = nullptr;
    if (parser.isSet(look)) {
        auto frame = std::make_unique<CMainFrame>(nullptr, root);
        frame->Create(false);
        frame->ApplyLook(parser.value(look).toInt());
        view = frame->View();
        holder = std::move(frame);
    } else {
        holder = std::make_unique<QMainWindow>();
        holder->setWindowTitle(QStringLiteral("Tavrel Deckmend"));
        view = new CPellamView(nullptr, holder.get(), root);
        holder->setCentralWidget(view);
        auto* pane = new QLabel(QStringLiteral("Tavrel Deckmend"), holder.get());
        pane->setFixedWidth(500);
        holder->statusBar()->addWidget(pane);
        QObject::connect(view, &CPellamView::StatusText, pane, &QLabel::setText);
        QObject::connect(view, &CPellamView::ExitRequested, holder.get(), &QWidget::close);
    }
    QMainWindow& window = *holder;
    const QStringList dims = parser.value(size).split(QLatin1Char('x'));
    window.resize(dims.value(0).toInt(), dims.value(1).toInt());
    window.show();

    const QStringList files = parser.positionalArguments();
    const QString shotPath = parser.value(shot);
    const QString duringPath = parser.value(shotDuring);
    QTimer during;
    if (!duringPath.isEmpty()) {
        QObject::connect(&during, &QTimer::timeout, &app, [&] {
            const CEstProgressCtrl* total = view->TotalProgress();
            if (view->JobRunning() && total->isVisible() && total->maximum() > 0 &&
                total->value() * 3 >= total->maximum()) {
                during.stop();
                window.grab().save(duringPath);
            }
        });
        during.start(15);
    }
    auto finish = [&] {
        if (parser.isSet(preview)) {
            const int row = parser.value(preview).toInt();
            view->FileList()->selectRow(row);
            view->OnListItemSelect(row);
        }
        if (!shotPath.isEmpty())
            QTimer::singleShot(300, &app, [&] {
                window.grab().save(shotPath);
                // Ends the loop without closing the windows: the main window's
                // close path would ask whether to exit.
                QCoreApplication::exit(0);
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
