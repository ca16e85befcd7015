// Conversions between Qt's UTF-16 texts and the byte strings of paths.
#include "app/PathText.h"

#include "platform/Text.h"

namespace {

std::u16string_view View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

QString FromU16(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString PathText(const std::filesystem::path& path)
{
    return FromU16(platform::FromPath(path));
}

std::filesystem::path TextPath(const QString& text)
{
    return platform::ToPath(View(text));
}

QString ShownText(const QString& text)
{
    return FromU16(platform::EscapeUndecodedBytes(View(text)));
}

QString UnescapeShownBytes(const QString& shown)
{
    QString text;
    text.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('\\') && i + 3 < shown.size() && shown[i + 1] == QLatin1Char('x')) {
            bool ok = false;
            const int byte = shown.mid(i + 2, 2).toInt(&ok, 16);
            if (ok && byte >= 0x80 && byte <= 0xFF) {
                text += QChar(static_cast<char16_t>(0xDC00 | byte));
                i += 3;
                continue;
            }
        }
        text += shown[i];
    }
    return text;
}

QString LocalPathOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // Only the path's own bytes: a file URL with a host names a share, which
    // Qt's own conversion writes as "//host/path".
    if (!url.host().isEmpty())
        return url.toLocalFile();
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return PathText(std::filesystem::path(bytes.toStdString()));
}
