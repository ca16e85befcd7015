// What a mend did, in the words every front end shows.
#pragma once

#include "engine/XmlMender.h"

#include <string>

// "an \"&\" that begins no reference written as \"&amp;\"", "\"text:span\" closed
// before \"</text:p>\", which skipped it" …
[[nodiscard]] std::string XmlMendWords(const XmlMend& mend);

// "line 3, column 14"
[[nodiscard]] std::string XmlMendPlace(const XmlMend& mend);
