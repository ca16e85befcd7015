// Names that fit a folder: a file name longer than the system takes is
// shortened to its start, a short mark of the whole name and its extension.
#pragma once

#include <cstddef>
#include <string>

// The most bytes one name in a folder may have.
inline constexpr std::size_t kMaxNameBytes = 255;

// name itself when it has at most maxBytes bytes. Otherwise as much of its start
// as fits (never cutting a UTF-8 character), "~", eight hexadecimal digits of
// the whole name's CRC-32 and its extension ("a very long talk~1a2b3c4d.odp"):
// two long names that share their start stay apart, and the same name is always
// shortened alike. maxBytes must leave room for the mark and the extension; a
// name whose "extension" is longer than a few characters is taken as having none.
[[nodiscard]] std::string ShortenedName(const std::string& name, std::size_t maxBytes = kMaxNameBytes);
