// A single-line edit that shows a grey prompt while the user has not touched it.
// The prompt is never the edit's text: reading the edit while it prompts gives
// an empty text. The first key press or click, or any text put into it, ends prompting for good.
#pragma once

#include <QColor>
#include <QLineEdit>

class CXEditPrompt : public QLineEdit
{
    Q_OBJECT

public:
    explicit CXEditPrompt(QWidget* parent = nullptr);

    // A new prompt; an empty one turns prompting off.
    void ReplacePrompt(const QString& prompt);
    QString Prompt() const { return m_prompt; }
    void SetPromptColour(const QColor& colour);
    QColor PromptColour() const { return m_promptColour; }
    bool IsPrompting() const { return m_prompting; }

    // Setting the text: while prompting an empty text (or the prompt itself) is
    // ignored and the prompt stays; any other text ends prompting.
    void SetWindowText(const QString& text);
    // The text; empty while the prompt shows.
    QString WindowText() const { return m_prompting ? QString() : text(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void EndPrompting();
    void ShowPrompt();

    bool m_prompting = true;
    QString m_prompt = QStringLiteral("<Enter text here>");
    QColor m_promptColour = QColor(119, 121, 118);
};
