// Remembered "Do not show again" answers, kept in the settings under the
// organisation "Tavrel Deckmend": per program file, below an optional company
// level, in the group "PPMessageBox", one value per name and index.
#pragma once

#include <QString>

#include <optional>

struct RichMessageBoxParams;

// The value's place: group path and value name ("PPMessageBox", "Name3").
struct RememberedAnswerKey
{
    QString m_application; // the program's file name
    QString m_group;
    QString m_valueName;
};

// Empty when the box does not remember (no checkbox or no value name).
std::optional<RememberedAnswerKey> RememberedKeyFor(const RichMessageBoxParams& params);

// The stored answer; 0 when none is stored or it cannot be read as a number.
unsigned ReadRememberedAnswer(const RememberedAnswerKey& key);
void StoreRememberedAnswer(const RememberedAnswerKey& key, unsigned answer);
