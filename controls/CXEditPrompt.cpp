// The prompt edit. The prompt is drawn as the edit's placeholder in the prompt
// colour while the real text stays empty, so no reader (the save job, assistive
// technologies) ever takes the prompt for a path.
#include "controls/CXEditPrompt.h"

#include <QKeyEvent>
#include <QMouseEvent>

CXEditPrompt::CXEditPrompt(QWidget* parent)
    : QLineEdit(parent)
{
    ShowPrompt();
    // The prompt is never the text, so any text that arrives while it shows was
    // put there on purpose: by an assistive technology's editable-text interface,
    // a paste or a drop. It ends prompting like a key press does.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_prompting && !text.isEmpty()) {
            m_prompting = false;
            ShowPrompt();
        }
    });
}

void CXEditPrompt::ShowPrompt()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, m_promptColour);
    setPalette(palette);
    setPlaceholderText(m_prompting ? m_prompt : QString());
    setAccessibleDescription(m_prompting ? m_prompt : QString());
}

void CXEditPrompt::ReplacePrompt(const QString& prompt)
{
    m_prompt = prompt;
    if (prompt.isEmpty())
        m_prompting = false;
    ShowPrompt();
}

void CXEditPrompt::SetPromptColour(const QColor& colour)
{
    m_promptColour = colour;
    ShowPrompt();
}

void CXEditPrompt::EndPrompting()
{
    if (!m_prompting)
        return;
    m_prompting = false;
    clear();
    ShowPrompt();
}

void CXEditPrompt::SetWindowText(const QString& text)
{
    if (m_prompting && (text.isEmpty() || text == m_prompt))
        return; // the prompt stays
    if (m_prompting) {
        m_prompting = false;
        ShowPrompt();
    }
    setText(text);
}

void CXEditPrompt::keyPressEvent(QKeyEvent* event)
{
    EndPrompting();
    QLineEdit::keyPressEvent(event);
}

void CXEditPrompt::mousePressEvent(QMouseEvent* event)
{
    EndPrompting();
    QLineEdit::mousePressEvent(event);
}

void CXEditPrompt::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_prompting)
        deselect();
}
