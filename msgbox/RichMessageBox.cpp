// Entry to the rich message box: owner, caption, remembered answer, the test
// script, the sound, and the modal run.
#include "msgbox/RichMessageBox.h"

#include "controls/DrawingEffects.h"
#include "msgbox/CPPMessageBoxTemplate.h"
#include "msgbox/MessageBoxButtons.h"
#include "msgbox/MessageBoxMemory.h"
#include "msgbox/MessageBoxScript.h"
#include "msgbox/MessageBoxTexts.h"

#include <QApplication>
#include <QWidget>

namespace {

// Owner text is cut like the system's 260-character buffer.
constexpr int kMaxOwnerText = 259;

// The program's own boxes: yellow, paler across the middle.
constexpr ColorRef kMessageYellow = MakeColorRef(253, 236, 81);
constexpr ColorRef kMessagePaleYellow = MakeColorRef(254, 243, 169);

// The key Enter would press: the default button's, or Cancel where there is none.
int DefaultAnswer(const RichMessageBoxParams& params)
{
    const std::vector<MessageBoxButton> buttons = MessageBoxButtons(params);
    if (buttons.empty())
        return IDCANCEL;
    return static_cast<int>(buttons[DefaultButtonIndex(params.m_style, buttons.size())].m_key);
}

} // namespace

PreparedMessageBox PrepareMessageBox(const RichMessageBoxParams& params, bool resolveOwner)
{
    PreparedMessageBox prepared{params, std::nullopt};
    RichMessageBoxParams& p = prepared.m_params;

    // 2. No owner: the active window, or the modal box in front of it.
    if (p.m_owner == nullptr && resolveOwner) {
        p.m_owner = QApplication::activeModalWidget();
        if (p.m_owner == nullptr)
            p.m_owner = QApplication::activeWindow();
    }
    // 3. The caption: the owner's title, else "Error".
    if (ResolveMessageText(p.m_caption, p).isEmpty()) {
        QString title = p.m_owner != nullptr ? p.m_owner->window()->windowTitle().left(kMaxOwnerText) : QString();
        p.m_caption = title.isEmpty() ? QStringLiteral("Error") : title;
    }
    // 4. A remembered answer ends the call with no sound and no box.
    if (const std::optional<RememberedAnswerKey> key = RememberedKeyFor(p)) {
        if (const unsigned answer = ReadRememberedAnswer(*key); answer != 0) {
            prepared.m_answer = static_cast<int>(answer);
            return prepared;
        }
    }
    ScriptedMessageBox scripted;
    scripted.m_text = ResolveMessageText(p.m_messageText, p);
    scripted.m_caption = ResolveMessageText(p.m_caption, p);
    scripted.m_style = p.m_style;
    scripted.m_hasOwner = p.m_owner != nullptr;
    if (std::optional<int> answer = ScriptedMessageBoxes::Answer(scripted, DefaultAnswer(p))) {
        prepared.m_answer = answer;
        return prepared;
    }
    // 5. The sound of the icon.
    if (!(p.m_style & RMB_NO_SOUND))
        QApplication::beep();
    return prepared;
}

int RichMessageBox(const RichMessageBoxParams& params)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return IDCANCEL;
    PreparedMessageBox prepared = PrepareMessageBox(params, true);
    if (prepared.m_answer)
        return *prepared.m_answer;
    CPPMessageBoxTemplate box(prepared.m_params);
    return box.exec();
}

RichMessageBoxParams AppMessageBoxParams(QWidget* owner, const QString& text, unsigned style)
{
    RichMessageBoxParams params;
    params.m_owner = owner;
    params.m_caption = QString::fromLatin1(kAppMessageCaption);
    params.m_messageArea.m_backgroundEffect = kEffectVBump;
    params.m_messageArea.m_startColor = kMessageYellow;
    params.m_messageArea.m_middleColor = kMessagePaleYellow;
    params.m_messageArea.m_endColor = kMessageYellow;
    params.m_messageText = text;
    params.m_style = style;
    return params;
}

int AppMessageBox(QWidget* owner, const QString& text, unsigned style)
{
    return RichMessageBox(AppMessageBoxParams(owner, text, style));
}
