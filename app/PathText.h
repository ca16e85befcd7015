// Paths between the window's texts and the file system's bytes. A name that is
// not UTF-8 keeps its bytes in the text (each stray byte as a lone surrogate, as
// the platform layer reads paths) and is shown with those bytes escaped ("\xE9").
#pragma once

#include <QString>
#include <QUrl>

#include <filesystem>

QString PathText(const std::filesystem::path& path);
std::filesystem::path TextPath(const QString& text);

// The text as people read it: kept bytes shown as "\xE9".
QString ShownText(const QString& text);

// A path typed as it is shown: each "\x" with two hex digits from 80 to FF is the
// byte it names. Anything else stays as typed.
QString UnescapeShownBytes(const QString& shown);

// The local file a URL names, its percent-encoded bytes kept as they are (Qt
// would turn bytes that are not UTF-8 into U+FFFD). Empty for other URLs.
QString LocalPathOf(const QUrl& url);
