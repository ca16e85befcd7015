// The application's start: refuses a second copy, reads the look, makes the
// main frame with its document and view, shows it maximised and opens the file
// dialog at once (or takes the files given on the command line).
#pragma once

#include <QPointer>
#include <QStringList>

#include "app/CMainFrame.h"
class SingleInstanceGuard;

class CPellamApp
{
public:
    static constexpr char kAnotherInstanceText[] = "Another instance of application is already running";

    // Names the application and its settings; call once the QApplication exists.
    static void SetUpApplication();

    // True when the message loop is to run; false when the process is to end.
    bool InitInstance(const SingleInstanceGuard& guard, const QStringList& arguments, bool showSplash = true);

    CMainFrame* MainFrame() const { return m_frame; }

    // The arguments that name existing files, as absolute paths, in their order.
    static QStringList FilesOf(const QStringList& arguments);

private:
    QPointer<CMainFrame> m_frame;
};
