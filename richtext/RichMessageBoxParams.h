#pragma once
// What a caller hands the rich message box: the style word and its bits, the keys
// of buttons and texts, the record of every setting, and the texts that may be
// given either as text or as a string-resource id.

#include "controls/SystemColors.h"
#include "platform/ColorRef.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;

// Style word: the low bits mean what they mean to the system message box.
enum MessageBoxStyle : unsigned
{
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    RMB_CONTINUEABORT = 0x7,
    RMB_SKIPSKIPALLCANCEL = 0x8,
    RMB_IGNOREIGNOREALLCANCEL = 0x9,
    MB_TYPEMASK = 0xF,

    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_USERICON = 0x80,
    MB_ICONMASK = 0xF0,

    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFBUTTON4 = 0x300,
    MB_DEFMASK = 0xF00,

    MB_HELP = 0x4000,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
    MB_RIGHT = 0x80000,

    RMB_CHECKBOX = 0x01000000,
    RMB_CHECKBOX_ON = 0x02000000,
    RMB_CHECKBOX_BELOW_BUTTONS = 0x04000000,
    RMB_YES_TO_ALL = 0x08000000,
    RMB_NO_TO_ALL = 0x10000000,
    RMB_NO_RESOURCE_TEXT = 0x20000000,
    RMB_NO_SOUND = 0x40000000,
};

// Keys: a button's id and the value it returns; the last two name texts only.
enum MessageBoxKey : unsigned
{
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDHELP = 9,
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
    ID_SKIP = 14,
    ID_SKIP_ALL = 15,
    ID_IGNORE_ALL = 16,
    ID_YES_TO_ALL = 19,
    ID_NO_TO_ALL = 20,
    ID_REPORT = 21,
    ID_CUSTOM_1 = 23,
    ID_CUSTOM_2 = 24,
    ID_CUSTOM_3 = 25,
    ID_CUSTOM_4 = 26,
    ID_LESS_INFO = 30,
    ID_MORE_INFO = 31,
    TEXT_KEY_CHECKBOX = 0x01000000,
    TEXT_KEY_COUNTDOWN_CAPTION = 0x80000000,
};

// Ids below this are string-resource ids; a text field holds one or a text.
constexpr unsigned kMaxResourceId = 0x10000;

// A text field: either a text or the id of a string resource.
class MessageText
{
public:
    MessageText() = default;
    MessageText(const QString& text) : m_text(text) {}
    MessageText(const char* text) : m_text(QString::fromUtf8(text)) {}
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
