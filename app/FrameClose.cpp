// The close path of the main window: the close box, Alt+F4, File > Exit and the
// view's Exit button all come here.
#include "app/CMainFrame.h"
#include "app/CPellamView.h"
#include "engine/WorkArea.h"
#include "jobs/JobUi.h"
#include "jobs/WorkAreaClearing.h"
#include "msgbox/RichMessageBox.h"

#include <QCloseEvent>

bool CMainFrame::OnCloseMainWindow()
{
    // The questions must be seen.
    if (isMinimized())
        showMaximized();
    if (m_jobFlag.IsSet()) {
        AppMessageBox(nullptr, QStringLiteral("Please stop the running process before closing the application."),
                      kStyleInfoOk);
        return false;
    }
    if (AppMessageBox(nullptr, QStringLiteral("Do you really want to exit?"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (m_view) {
        m_view->EndJobAndWait(); // a stopped job may still be finishing its file
        ClearWorkArea(m_view->JobUi(), m_view->WorkRoot());
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (OnCloseMainWindow())
        event->accept();
    else
        event->ignore();
}
