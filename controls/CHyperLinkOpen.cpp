// Opening a link's target: the desktop first, then the command in $BROWSER; the
// failure texts and the box that shows them.
#include "controls/CHyperLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace {

// Result codes in the manner of a shell open: 32 or less is a failure.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoAssociation = 31;
// A browser command longer than this is not run.
constexpr int kMaxCommandLength = 4096;

// The browser command from $BROWSER (its first entry, when it lists several),
// cut where the target is meant to go; the target is added as its last argument.
QStringList BrowserCommand(const QString& browser)
{
    QString command = browser.section(QLatin1Char(':'), 0, 0).trimmed();
    for (const char* marker : {"\"%1\"", "%1", "\"%s\"", "'%s'", "%s"}) {
        const int at = command.indexOf(QLatin1String(marker));
        if (at >= 0) {
            command.truncate(at);
            break;
        }
    }
    return QProcess::splitCommand(command.trimmed());
}

} // namespace

int CHyperLink::OpenWithDesktop(const QString& target)
{
    const QUrl url = QUrl::fromUserInput(target, QDir::currentPath(), QUrl::AssumeLocalFile);
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        if (!file.exists())
            return file.dir().exists() ? kFileNotFound : kPathNotFound;
    }
    if (QDesktopServices::openUrl(url))
        return kOpenedResult;

    int result = kNoAssociation;
    const QString browser = qEnvironmentVariable("BROWSER");
    if (browser.isEmpty() || browser.size() + target.size() + 1 > kMaxCommandLength)
        return result;
    QStringList command = BrowserCommand(browser);
    if (command.isEmpty())
        return result;
    const QString program = command.takeFirst();
    command << target;
    result = QProcess::startDetached(program, command) ? kOpenedResult : kFileNotFound;
    return result;
}

QString CHyperLink::FailureMessage(int result)
{
    QString text;
    switch (result) {
    case 0: text = QStringLiteral("The operating system is out\nof memory or resources."); break;
    case 2: text = QStringLiteral("The specified file was not found."); break;
    case 3: text = QStringLiteral("The specified path was not found."); break;
    case 5: text = QStringLiteral("The operating system denied\naccess to the specified file."); break;
    case 8: text = QStringLiteral("There was not enough memory to complete the operation."); break;
    case 11: text = QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."); break;
    case 26: text = QStringLiteral("A sharing violation occurred. "); break;
    case 27: text = QStringLiteral("The filename association is\nincomplete or invalid."); break;
    case 28: text = QStringLiteral("The DDE transaction could not\nbe completed because the request timed out."); break;
    case 29: text = QStringLiteral("The DDE transaction failed."); break;
    case 30:
        text = QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\n"
                              "were being processed.");
        break;
    case 31: text = QStringLiteral("There is no application associated\nwith the given filename extension."); break;
    case 32: text = QStringLiteral("The specified dynamic-link library was not found."); break;
    default: text = QStringLiteral("Unknown Error (%1) occurred.").arg(result); break;
    }
    return QStringLiteral("Unable to open hyperlink:\n\n") + text;
}

void ShowHyperLinkFailure(CHyperLink* link, const QString& message)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tavrel Deckmend"), message, QMessageBox::Ok,
                    link ? link->window() : nullptr);
    box.setObjectName(QStringLiteral("HyperLinkFailure"));
    box.exec();
}
