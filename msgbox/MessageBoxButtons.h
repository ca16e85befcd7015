// Which buttons a box shows, in display order, and which one is the default.
#pragma once

#include "msgbox/RichMessageBoxParams.h"

#include <QString>

#include <vector>

struct MessageBoxButton
{
    unsigned m_key = 0;
    QString m_caption; // for the toggle: its collapsed caption
};

// The standard set of the style word's low bits ("Yes to all" and "No to all"
// where the style asks for them); the set values 10 to 15 give none.
std::vector<unsigned> StandardButtonKeys(unsigned style);

// One caption per non-empty line of a custom-buttons text (carriage returns
// removed), at most four.
std::vector<QString> CustomButtonLines(const QString& text);

// Whether Escape and the close box may answer Cancel.
bool CancelAllowed(unsigned style, bool hasCustomButtons);

// Every button of a box in display order, captions resolved: the custom or standard
// set, then Help, Report (only with an owner) and the more-info toggle.
std::vector<MessageBoxButton> MessageBoxButtons(const RichMessageBoxParams& params);

// The default button's index from the style; 0 when that is past the last button.
int DefaultButtonIndex(unsigned style, std::size_t buttonCount);
