// The calls that show a rich message box: RichMessageBox with a full record, and
// AppMessageBox, the program's one call for user messages.
#pragma once

#include "msgbox/RichMessageBoxParams.h"

#include <QString>

#include <optional>

class QWidget;

// The caption of every message of the program.
inline constexpr char kAppMessageCaption[] = "Tavrel Deckmend";

// Shows the box modally and returns the key of the button that ended it (with
// RMB_CHECKBOX_ON added when the checkbox was ticked), a remembered answer, or
// IDCANCEL when no box can be made.
int RichMessageBox(const RichMessageBoxParams& params);

// The program's settings: caption "Tavrel Deckmend", the "vbump" background in
// yellow, the text and the style.
RichMessageBoxParams AppMessageBoxParams(QWidget* owner, const QString& text, unsigned style);
int AppMessageBox(QWidget* owner, const QString& text, unsigned style);

// The steps before a box is shown: owner (when resolveOwner) and caption settled;
// an answer is given instead of a box when one is remembered or a script answers.
// Otherwise beeps, unless the style says not to. Window thread only.
struct PreparedMessageBox
{
    RichMessageBoxParams m_params;
    std::optional<int> m_answer;
};
PreparedMessageBox PrepareMessageBox(const RichMessageBoxParams& params, bool resolveOwner);
