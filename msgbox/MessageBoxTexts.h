// The texts of the rich message box: built-in button texts and their resource
// ids, texts given by id, the per-key lookup order, and the countdown formats.
#pragma once

#include "msgbox/RichMessageBoxParams.h"

#include <QString>

// The built-in English text of a key ("OK", "Do not show again", ...); empty for
// keys that have none (the custom buttons).
QString BuiltInKeyText(unsigned key);
// The string-resource id of a key's text; 0 when it has none.
unsigned KeyResourceId(unsigned key);

// A text field as text: an id is loaded from the string module unless the style
// forbids resource texts; an id without a resource gives an empty text.
QString ResolveMessageText(const MessageText& text, const RichMessageBoxParams& params);

// A key's text: the caller's map entry, else the key's string resource, else the
// caller's default, else the built-in text.
QString KeyText(unsigned key, const RichMessageBoxParams& params, const QString& callerDefault = {});

// Applies a format that takes a text and a number ("%s (%d seconds remaining)",
// "%s = %d") the way printf would for those two arguments; other conversions are
// copied as written, so a caller's format can never read beyond its arguments.
QString FormatTextAndNumber(const QString& format, const QString& text, int number);

// The caption of a button while a countdown runs on it.
QString CountdownButtonCaption(const QString& caption, int seconds);
