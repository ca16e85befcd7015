// Link addresses: the desktop's handler first, $BROWSER when it fails.
#include "richtext/HtmlLinks.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>

QUrl HtmlLinkUrl(const QString& address)
{
    // TolerantMode accepts loosely written addresses; a path such as "/home/a" or "C:/x" has no
    // scheme of two or more letters, so it becomes a local file.
    const QUrl url(address, QUrl::TolerantMode);
    // One letter before the colon is a drive, not a scheme.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(address);
}

QStringList BrowserCommand(const QString& browser, const QString& address)
{
    // Only the text before the first ":" is split into program and arguments, honouring quotes as
    // QProcess::splitCommand reads them.
    QStringList parts = QProcess::splitCommand(browser.section(u':', 0, 0).trimmed());
    if (parts.isEmpty())
        return {};
    bool placed = false;
    for (QString& part : parts) {
        if (part.contains(QStringLiteral("%s"))) {
            part.replace(QStringLiteral("%s"), address);
            placed = true;
        }
    }
    if (!placed)
        parts.append(address);
    return parts;
}

bool OpenHtmlLinkAddress(const QString& address)
{
    if (QDesktopServices::openUrl(HtmlLinkUrl(address)))
        return true;
    QStringList parts = BrowserCommand(qEnvironmentVariable("BROWSER"), address);
    if (parts.isEmpty())
        return false;
    // The first part is the program; the rest, with the address placed, are its arguments.
    const QString program = parts.takeFirst();
    return QProcess::startDetached(program, parts);
}
