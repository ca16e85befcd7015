// Text for a terminal: names printed safely, colours when they are wanted.
#pragma once

#include <string>
#include <string_view>

// A name as bytes, printable on one line: a line break, a tab, other control
// characters, bytes that are not UTF-8 and the backslash itself are written as
// C escapes (\n, \t, \x1b, \xff, \\); everything else stays as it is.
std::string ShownName(std::string_view bytes);

// Whether colours go to this descriptor: a terminal, NO_COLOR unset or empty,
// TERM not "dumb".
bool ColoursFor(int fd);
