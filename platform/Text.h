// Conversions between the engine's UTF-16 texts and the UTF-8 the file system and
// terminals use. Invalid sequences become U+FFFD instead of failing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Paths on disk are byte strings, UTF-8 as a rule. A name that is not keeps its
// bytes through UTF-16: each byte outside a well-formed sequence becomes the lone
// surrogate U+DC00 plus the byte, and ToPath gives the byte back.
std::filesystem::path ToPath(std::u16string_view text);
std::u16string FromPath(const std::filesystem::path& path);
// A text from FromPath as people read it: each byte kept as a lone surrogate is
// shown as "\xE9".
std::u16string EscapeUndecodedBytes(std::u16string_view text);

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsUtf8(std::string_view bytes);

// ISO 8859-1 widening: each byte becomes the code unit of the same value.
std::u16string WidenLatin1(std::string_view bytes);

// Text from outside (a path, a file or entry name) made safe to place in the
// rich text markup, in a run or an attribute value: "&", "<", ">", '"' and "'"
// become numeric character references, which the markup shows as the
// characters and never reads as markup.
std::u16string EscapeMarkup(std::u16string_view text);

} // namespace platform
