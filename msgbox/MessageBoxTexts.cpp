// Built-in texts, texts from ids and the lookup order of button texts.
#include "msgbox/MessageBoxTexts.h"

#include <array>
#include <mutex>

namespace {

// Pairs a key with its built-in Latin-1 text and its string-resource id.
struct KeyTextEntry
{
    unsigned key;
    const char* text;
    unsigned resourceId;
};

// FindKey scans this array in order and takes the first entry whose key matches.
constexpr std::array<KeyTextEntry, 19> kKeyTexts{{
    {IDOK, "OK", 9001},
    {IDCANCEL, "Cancel", 9002},
    {IDABORT, "Abort", 9005},
    {IDRETRY, "Retry", 9004},
    {IDIGNORE, "Ignore", 9003},
    {IDYES, "Yes", 9007},
    {IDNO, "No", 9008},
    {IDHELP, "Help", 9006},
    {IDTRYAGAIN, "Try again", 9015},
    {IDCONTINUE, "Continue", 9009},
    {ID_SKIP, "Skip", 9018},
    {ID_SKIP_ALL, "Skip all", 9019},
    {ID_IGNORE_ALL, "Ignore all", 9017},
    {ID_YES_TO_ALL, "Yes to all", 9013},
    {ID_NO_TO_ALL, "No to all", 9014},
    {ID_REPORT, "Report", 9016},
    {ID_LESS_INFO, "<< More", 9011},
    {ID_MORE_INFO, "More >>", 9010},
    {TEXT_KEY_CHECKBOX, "Do not show again", 9012},
}};

// Kept outside the array but still found by FindKey, so it has both a built-in text and a resource
// id.
constexpr KeyTextEntry kCountdownCaption{TEXT_KEY_COUNTDOWN_CAPTION, "%s (%d seconds remaining)", 9020};

// Returns null for any key without an entry, which gives an empty built-in text and resource id 0.
const KeyTextEntry* FindKey(unsigned key)
{
    if (key == kCountdownCaption.key)
        return &kCountdownCaption;
    for (const KeyTextEntry& entry : kKeyTexts) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

// Resource texts are cut like the loader's buffer of 260 characters.
constexpr int kMaxResourceText = 259;

std::mutex g_programMutex;
// Guarded by g_programMutex; used whenever a box's parameters carry no string module of their own.
StringModule g_programStrings;

std::optional<QString> LoadString(unsigned id, const RichMessageBoxParams& params)
{
    // The box's own module wins; the program's module is copied under the lock and then called
    // after the lock is released.
    StringModule module = params.m_stringModule;
    if (!module) {
        std::lock_guard lock(g_programMutex);
        module = g_programStrings;
    }
    if (!module)
        return std::nullopt;
    std::optional<QString> text = module(id);
    if (text)
        text->truncate(kMaxResourceText);
    return text;
}

} // namespace

void SetProgramStrings(StringModule strings)
{
    std::lock_guard lock(g_programMutex);
    g_programStrings = std::move(strings);
}

QString BuiltInKeyText(unsigned key)
{
    const KeyTextEntry* entry = FindKey(key);
    // An unknown key gives an empty string, not a placeholder.
    return entry ? QString::fromLatin1(entry->text) : QString();
}

unsigned KeyResourceId(unsigned key)
{
    const KeyTextEntry* entry = FindKey(key);
    return entry ? entry->resourceId : 0;
}

QString ResolveMessageText(const MessageText& text, const RichMessageBoxParams& params)
{
    if (!text.IsId())
        return text.Text();
    // An id under RMB_NO_RESOURCE_TEXT resolves to an empty text rather than to any fallback.
    if (params.m_style & RMB_NO_RESOURCE_TEXT)
        return {};
    return LoadString(text.Id(), params).value_or(QString());
}

QString KeyText(unsigned key, const RichMessageBoxParams& params, const QString& callerDefault)
{
    if (params.m_buttonTexts) {
        const auto found = params.m_buttonTexts->find(key);
        if (found != params.m_buttonTexts->end()) {
            const QString mapped = ResolveMessageText(found->second, params);
            // An entry whose resource is missing falls through to the next source.
            if (!mapped.isEmpty())
                return mapped;
        }
    }
    // A key with no resource id, or a style without resource texts, skips straight to the caller's
    // default.
    if (const unsigned id = KeyResourceId(key); id != 0 && !(params.m_style & RMB_NO_RESOURCE_TEXT)) {
        if (std::optional<QString> loaded = LoadString(id, params); loaded && !loaded->isEmpty())
            return *loaded;
    }
    if (!callerDefault.isEmpty())
        return callerDefault;
    return BuiltInKeyText(key);
}

QString FormatTextAndNumber(const QString& format, const QString& text, int number)
{
    QString result;
    bool textUsed = false;
    bool numberUsed = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A '%' at the end of the format has nothing after it, so it is copied as is.
        if (c != u'%' || i + 1 == format.size()) {
            result += c;
            continue;
        }
        const QChar conversion = format[i + 1];
        if (conversion == u'%') {
            result += u'%';
            ++i;
        } else if (conversion == u's' && !textUsed) {
            result += text;
            textUsed = true;
            ++i;
        } else if ((conversion == u'd' || conversion == u'i' || conversion == u'u') && textUsed && !numberUsed) {
            result += QString::number(number);
            numberUsed = true;
            ++i;
        } else {
            // Only the '%' is added here; the next pass copies the conversion letter itself.
            result += c;
        }
    }
    return result;
}

QString CountdownButtonCaption(const QString& caption, int seconds)
{
    // With "OK" and 3 seconds this gives "OK = 3".
    return FormatTextAndNumber(QStringLiteral("%s = %d"), caption, seconds);
}
