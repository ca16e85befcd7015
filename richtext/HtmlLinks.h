// Opening the address of an address link: the desktop's handler for it, or else
// the browser named by $BROWSER.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The address as a URL: a path (absolute, or without a scheme) is a local file or
// folder; anything with a scheme ("https:", "mailto:") is taken as written.
QUrl HtmlLinkUrl(const QString& address);

// The program and arguments that $BROWSER gives for the address: "%s" in an
// argument is replaced by the address, otherwise the address is the last argument.
// Only the first of several commands separated by ":" is used; empty without one.
QStringList BrowserCommand(const QString& browser, const QString& address);

// True when the desktop's handler or the browser could be started.
bool OpenHtmlLinkAddress(const QString& address);
