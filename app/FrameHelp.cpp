// The Help menu's guide and web page, and the maker's logo: each handed to the
// desktop to open; the desktop's failures are not reported.
#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/WaitCursor.h"
#include "controls/CHyperLink.h"
#include "jobs/JobUi.h"
#include "msgbox/RichMessageBox.h"

#include <QFileInfo>

namespace {

constexpr char kHelpFileName[] = "Tavrel for Deckmend.html";

} // namespace

QString CMainFrame::ProductPage()
{
    return CAboutDlg::kMakerSite + QStringLiteral("deckmend/");
}

// The executable's own folder; a folder that happens to carry the executable's
// name (".../deckmend/deckmend") keeps it.
QString CMainFrame::HelpPathFor(const QString& executablePath)
{
    const QString folder = QFileInfo(executablePath).path();
    return folder + QLatin1Char('/') + QLatin1String(kHelpFileName);
}

void CMainFrame::OnSoftwareHelp()
{
    const QString path = HelpPathFor(m_executablePath);
    if (!QFileInfo(path).isFile()) {
        AppMessageBox(nullptr, QStringLiteral("Tavrel Deckmend help file not found, please re-install the software. "),
                      kStyleInfoOk);
        return;
    }
    (m_opener ? m_opener : CHyperLink::OpenWithDesktop)(path);
}

void CMainFrame::OnVisitWebPage()
{
    WaitCursor wait;
    (m_opener ? m_opener : CHyperLink::OpenWithDesktop)(ProductPage());
}

void CMainFrame::OnLogoClicked()
{
    (m_opener ? m_opener : CHyperLink::OpenWithDesktop)(CAboutDlg::kMakerSite);
}
