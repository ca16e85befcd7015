// The browse button: a folder chosen in the folder browser becomes the
// destination, when it is an existing folder.
#include "app/CPellamView.h"
#include "controls/CXEditPrompt.h"

#include <QFileDialog>
#include <QFileInfo>

void CPellamView::OnBrowseFolder()
{
    if (!IdleForCommands())
        return;
    QFileDialog browser(this, QStringLiteral("Select path to save repaired file(s)"));
    browser.setObjectName(QStringLiteral("BrowseFolderDialog"));
    browser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    browser.setFileMode(QFileDialog::Directory);
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty())
        return;
    const QString path = browser.selectedFiles().front().trimmed();
    if (!path.isEmpty() && QFileInfo(path).isDir())
        m_destination->SetWindowText(path);
}
