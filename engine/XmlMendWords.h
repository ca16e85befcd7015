// What a mend did, in the words every front end shows.
#pragma once

#include "engine/XmlMender.h"

#include <string>

// "an \"&\" that begins no reference written as \"&amp;\"", "\"text:span\" closed
// before \"</text:p>\", which skipped it" …
[[nodiscard]] std::string XmlMendWords(const XmlMend& mend);

// "line 3, column 14"
[[nodiscard]] std::string XmlMendPlace(const XmlMend& mend);

// The kind's name in a report meant for programs: "bare-ampersand", "wrong-end-tag" …
[[nodiscard]] const char* XmlMendKindName(XmlMendKind kind);

// Why the mender gave a part up: "more than 10000 faults", "no element at all" …
[[nodiscard]] std::string XmlGiveUpWords(XmlGiveUp reason);
