// Reading and storing remembered answers through QSettings.
#include "msgbox/MessageBoxMemory.h"

#include "msgbox/RichMessageBoxParams.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr auto kOrganisation = "Tavrel Deckmend";

// Falls back to "unknown" when Qt reports no executable path, so the settings always have an
// application name.
QString ProgramFileName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("unknown") : QFileInfo(path).fileName();
}

} // namespace

std::optional<RememberedAnswerKey> RememberedKeyFor(const RichMessageBoxParams& params)
{
    // Nothing is remembered unless the style has a checkbox and the caller named a value.
    if (!(params.m_style & RMB_CHECKBOX) || params.m_rememberValueName.isEmpty())
        return std::nullopt;
    RememberedAnswerKey key;
    key.m_application = ProgramFileName();
    // A company name, when given, becomes an extra level above the group.
    key.m_group = params.m_rememberCompany.isEmpty() ? QStringLiteral("PPMessageBox")
                                                     : params.m_rememberCompany + QStringLiteral("/PPMessageBox");
    // The index is appended as decimal digits, so the name "Name" with index 3 gives "Name3".
    key.m_valueName = params.m_rememberValueName + QString::number(params.m_rememberIndex);
    return key;
}

unsigned ReadRememberedAnswer(const RememberedAnswerKey& key)
{
    QSettings settings(QString::fromLatin1(kOrganisation), key.m_application);
    bool ok = false;
    // A missing or non-numeric value fails toUInt, which makes 0 stand for "no answer remembered".
    const unsigned answer = settings.value(key.m_group + u'/' + key.m_valueName).toUInt(&ok);
    return ok ? answer : 0;
}

void StoreRememberedAnswer(const RememberedAnswerKey& key, unsigned answer)
{
    QSettings settings(QString::fromLatin1(kOrganisation), key.m_application);
    // Written under the same organisation, application and path that ReadRememberedAnswer reads.
    settings.setValue(key.m_group + u'/' + key.m_valueName, answer);
}
