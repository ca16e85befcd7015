// The button sets of the style word, custom buttons, and the default button.
#include "msgbox/MessageBoxButtons.h"

#include "msgbox/MessageBoxTexts.h"

#include <QStringList>

std::vector<unsigned> StandardButtonKeys(unsigned style)
{
    // Yes always precedes "Yes to all", No precedes "No to all", and Cancel comes last. For
    // example, MB_YESNOCANCEL with RMB_YES_TO_ALL gives Yes, Yes to all, No, Cancel.
    const bool yesToAll = style & RMB_YES_TO_ALL;
    const bool noToAll = style & RMB_NO_TO_ALL;
    auto yesNo = [&](bool withCancel) {
        std::vector<unsigned> keys{IDYES};
        if (yesToAll)
            keys.push_back(ID_YES_TO_ALL);
        keys.push_back(IDNO);
        if (noToAll)
            keys.push_back(ID_NO_TO_ALL);
        if (withCancel)
            keys.push_back(IDCANCEL);
        return keys;
    };
    switch (style & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return yesNo(true);
    case MB_YESNO: return yesNo(false);
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    case RMB_CONTINUEABORT: return {IDCONTINUE, IDABORT};
    case RMB_SKIPSKIPALLCANCEL: return {ID_SKIP, ID_SKIP_ALL, IDCANCEL};
    case RMB_IGNOREIGNOREALLCANCEL: return {IDIGNORE, ID_IGNORE_ALL, IDCANCEL};
    default: return {};
    }
}

std::vector<QString> CustomButtonLines(const QString& text)
{
    // Empty lines are skipped, including the trailing piece left by the appended newline. So
    // "Save\r\n\r\nDiscard" gives two captions, and a text of only line breaks gives none.
    QString lines = text;
    lines.remove(u'\r');
    lines += u'\n';
    std::vector<QString> captions;
    for (const QString& line : lines.split(u'\n')) {
        if (line.isEmpty())
            continue;
        captions.push_back(line);
        // Lines past the fourth are dropped silently rather than rejected.
        if (captions.size() == 4)
            break;
    }
    return captions;
}

bool CancelAllowed(unsigned style, bool hasCustomButtons)
{
    switch (style & MB_TYPEMASK) {
    // With custom buttons there is no OK to stand for, so Escape and the close box do nothing.
    case MB_OK: return !hasCustomButtons;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
    case RMB_SKIPSKIPALLCANCEL:
    case RMB_IGNOREIGNOREALLCANCEL: return true;
    // Sets without a Cancel button, such as MB_YESNO or MB_ABORTRETRYIGNORE, must be answered by a
    // button.
    default: return false;
    }
}

std::vector<MessageBoxButton> MessageBoxButtons(const RichMessageBoxParams& params)
{
    std::vector<MessageBoxButton> buttons;
    // The custom text is resolved before it is split. Any non-empty custom set replaces the
    // standard set of the style entirely.
    const std::vector<QString> custom = CustomButtonLines(ResolveMessageText(params.m_customButtons, params));
    if (!custom.empty()) {
        // Keys run on from ID_CUSTOM_1, so the third line gets ID_CUSTOM_1 + 2.
        unsigned key = ID_CUSTOM_1;
        for (const QString& line : custom) {
            buttons.push_back({key, KeyText(key, params, line)});
            ++key;
        }
    } else {
        for (unsigned key : StandardButtonKeys(params.m_style))
            buttons.push_back({key, KeyText(key, params)});
    }
    if (params.m_style & MB_HELP)
        buttons.push_back({IDHELP, KeyText(IDHELP, params)});
    // Both conditions are needed, matching the early return of SendReport, which has no target
    // without an owner.
    if (params.m_reportMessage != 0 && params.m_owner != nullptr)
        buttons.push_back({ID_REPORT, KeyText(ID_REPORT, params)});
    if (!ResolveMessageText(params.m_moreInfoText, params).isEmpty())
        buttons.push_back({ID_MORE_INFO, KeyText(ID_MORE_INFO, params)});
    return buttons;
}

int DefaultButtonIndex(unsigned style, std::size_t buttonCount)
{
    // The default-button field is taken from bits 8 and up. A style holding 0x200 gives index 2,
    // but with only two buttons 2 is not below the count, so the first button is used.
    const int index = static_cast<int>((style & MB_DEFMASK) >> 8);
    return static_cast<std::size_t>(index) < buttonCount ? index : 0;
}
