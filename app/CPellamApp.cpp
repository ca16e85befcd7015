// The start-up steps in their order.
#include "app/CPellamApp.h"
#include "app/AccessibilityFactories.h"
#include "app/CMainFrame.h"
#include "app/CPellamView.h"
#include "app/FrameCommands.h"
#include "app/PathText.h"
#include "app/SingleInstanceGuard.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <filesystem>

void CPellamApp::SetUpApplication()
{
    QApplication::setOrganizationName(QLatin1String(kAppTitle));
    QApplication::setApplicationName(QLatin1String(kAppTitle));
    // No display name of its own: Qt would append it to every caption on X
    // ("Tavrel Deckmend - v1.0 — Tavrel Deckmend"); the name serves as display name.
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrel-deckmend"));
    InstallAccessibilityFactories();
}

QStringList CPellamApp::FilesOf(const QStringList& arguments)
{
    // Through the path's own bytes: Qt's file checks cannot reach a name that is not UTF-8.
    QStringList files;
    for (const QString& argument : arguments) {
        std::error_code error;
        const std::filesystem::path path = TextPath(argument);
        if (!argument.isEmpty() && std::filesystem::is_regular_file(path, error)) {
            const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
            files << PathText(error ? path : absolute);
        }
    }
    return files;
}

bool CPellamApp::InitInstance(const SingleInstanceGuard& guard, const QStringList& arguments, bool showSplash)
{
    if (guard.AnotherCopyRuns()) {
        // Also on the terminal, for a copy started from one.
        std::fprintf(stderr, "%s\n", kAnotherInstanceText);
        QMessageBox::information(nullptr, QLatin1String(kAppTitle), QLatin1String(kAnotherInstanceText));
        return false;
    }

    m_frame = new CMainFrame;
    m_frame->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_frame->Create(showSplash)) {
        delete m_frame;
        return false;
    }
    // Where no window manager maximises, the window still fills the screen.
    if (QScreen* screen = m_frame->screen())
        m_frame->setGeometry(screen->availableGeometry());
    m_frame->showMaximized();

    CPellamView* view = m_frame->View();
    const QStringList files = FilesOf(arguments);
    QTimer::singleShot(0, m_frame, [view, files] {
        if (!view || !view->SelectAllowed())
            return;
        if (files.isEmpty())
            view->OnSelectFiles();
        else
            view->AcceptSelection(files);
    });
    return true;
}
