// What a caller hands the rich message box: the style word and its bits, the keys
// of buttons and texts, the record of every setting, and the texts that may be
// given either as text or as a string-resource id.
#pragma once

#include "controls/SystemColors.h"
#include "platform/ColorRef.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;

// Style word: the low bits mean what they mean to the system message box.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned RMB_CONTINUEABORT = 0x7;
inline constexpr unsigned RMB_SKIPSKIPALLCANCEL = 0x8;
inline constexpr unsigned RMB_IGNOREIGNOREALLCANCEL = 0x9;
inline constexpr unsigned MB_TYPEMASK = 0xF;

inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_USERICON = 0x80;
inline constexpr unsigned MB_ICONMASK = 0xF0;

inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x300;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr unsigned MB_HELP = 0x4000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr unsigned MB_RIGHT = 0x80000;

inline constexpr unsigned RMB_CHECKBOX = 0x01000000;
inline constexpr unsigned RMB_CHECKBOX_ON = 0x02000000;
inline constexpr unsigned RMB_CHECKBOX_BELOW_BUTTONS = 0x04000000;
inline constexpr unsigned RMB_YES_TO_ALL = 0x08000000;
inline constexpr unsigned RMB_NO_TO_ALL = 0x10000000;
inline constexpr unsigned RMB_NO_RESOURCE_TEXT = 0x20000000;
inline constexpr unsigned RMB_NO_SOUND = 0x40000000;

// Keys: a button's id and the value it returns; the last two name texts only.
inline constexpr unsigned IDOK = 1;
inline constexpr unsigned IDCANCEL = 2;
inline constexpr unsigned IDABORT = 3;
inline constexpr unsigned IDRETRY = 4;
inline constexpr unsigned IDIGNORE = 5;
inline constexpr unsigned IDYES = 6;
inline constexpr unsigned IDNO = 7;
inline constexpr unsigned IDHELP = 9;
inline constexpr unsigned IDTRYAGAIN = 10;
inline constexpr unsigned IDCONTINUE = 11;
inline constexpr unsigned ID_SKIP = 14;
inline constexpr unsigned ID_SKIP_ALL = 15;
inline constexpr unsigned ID_IGNORE_ALL = 16;
inline constexpr unsigned ID_YES_TO_ALL = 19;
inline constexpr unsigned ID_NO_TO_ALL = 20;
inline constexpr unsigned ID_REPORT = 21;
inline constexpr unsigned ID_CUSTOM_1 = 23;
inline constexpr unsigned ID_CUSTOM_2 = 24;
inline constexpr unsigned ID_CUSTOM_3 = 25;
inline constexpr unsigned ID_CUSTOM_4 = 26;
inline constexpr unsigned ID_LESS_INFO = 30;
inline constexpr unsigned ID_MORE_INFO = 31;
inline constexpr unsigned TEXT_KEY_CHECKBOX = 0x01000000;
inline constexpr unsigned TEXT_KEY_COUNTDOWN_CAPTION = 0x80000000;

// Ids below this are string-resource ids; a text field holds one or a text.
constexpr unsigned kMaxResourceId = 0x10000;

// A text field: either a text or the id of a string resource.
class MessageText
{
public:
    MessageText() = default;
    MessageText(const QString& text)
        : m_text(text)
    {
    }
    MessageText(const char* text)
        : m_text(QString::fromUtf8(text))
    {
    }
    static MessageText FromId(unsigned id)
    {
        MessageText text;
        text.m_id = id;
        return text;
    }

    bool IsId() const { return m_id != 0 && m_id < kMaxResourceId; }
    unsigned Id() const { return m_id; }
    const QString& Text() const { return m_text; }
    // Neither a text nor an id.
    bool IsEmpty() const { return !IsId() && m_text.isEmpty(); }

private:
    QString m_text;
    unsigned m_id = 0;
};

// Where resource texts and user icons come from. An unset module means the
// program's own (see SetProgramStrings, SetProgramIcons).
using StringModule = std::function<std::optional<QString>(unsigned id)>;
using IconModule = std::function<QIcon(const MessageText& name)>;

struct MessageBoxArea
{
    int m_separatorStyle = 0;     // 0 none, 1 etched, 2 black, 3 white; other values: caption only
    int m_separatorAlignment = 0; // 0 left, 1 right, 2 centred; other values: no caption
    MessageText m_separatorText;
    int m_backgroundEffect = -1; // -1 none, else a drawing-effect number
    ColorRef m_startColor = GetSysColor(kColorBtnFace);
    ColorRef m_middleColor = GetSysColor(kColorBtnFace);
    ColorRef m_endColor = GetSysColor(kColorBtnFace);
};

struct RichMessageBoxParams
{
    QWidget* m_owner = nullptr;
    StringModule m_stringModule;
    IconModule m_iconModule;
    MessageText m_caption;
    QString m_rememberValueName;
    QString m_rememberCompany;
    int m_rememberIndex = 0;
    // A QEvent type sent to the owner when Report is pressed; 0 = no Report button.
    unsigned m_reportMessage = 0;
    MessageBoxArea m_messageArea;
    int m_headerMinHeight = 0;
    MessageText m_headerText;
    MessageBoxArea m_headerArea;
    MessageText m_messageText;
    int m_buttonAlignment = 2; // 0 left, 1 right, other values centred
    unsigned m_style = MB_ICONEXCLAMATION;
    MessageBoxArea m_controlArea;
    MessageText m_moreInfoText;
    MessageBoxArea m_moreInfoArea;
    int m_timeoutSeconds = 0;
    int m_disabledSeconds = 0;
    bool m_countdownInCaption = false;
    unsigned m_helpContext = 0;
    MessageText m_userIcon;
    MessageText m_customButtons;
    MessageText m_checkboxText;
    // Per-key overrides of button texts; a null pointer means none.
    const std::map<unsigned, MessageText>* m_buttonTexts = nullptr;
};

// Registers the program's own string resources and icons (the program holds
// none of the button-text ids, so the built-in texts show unless a caller maps them).
void SetProgramStrings(StringModule strings);
void SetProgramIcons(IconModule icons);
