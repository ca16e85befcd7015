// Characters as XML 1.0 reads them: UTF-8 sequences, the characters a document
// may hold, the characters of names, and the single-byte encodings a part that
// is not UTF-8 was most likely written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Decodes the UTF-8 sequence at at. Its length (1 to 4), or 0 when the bytes
// there are no valid sequence: a stray continuation byte, a cut, overlong or
// surrogate sequence, or a value beyond U+10FFFF.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t& character);

// Whether XML 1.0 lets a document hold the character: tab, line feed, carriage
// return, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF.
constexpr bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The character a byte stands for in Windows-1252; its five unassigned bytes
// stand for the C1 controls of the same value.
char32_t Windows1252Character(unsigned char byte);

void AppendUtf8(std::string& out, char32_t character);

// "U+00A0": how the report names a character.
std::string CharacterName(char32_t character);

// The characters of names without a colon, as the parser that judges every part
// reads them. ASCII is known; every other character is asked of that parser
// once and remembered, so the answer is the parser's own.
class XmlNameCharacters
{
public:
    XmlNameCharacters();
    ~XmlNameCharacters();
    XmlNameCharacters(const XmlNameCharacters&) = delete;
    XmlNameCharacters& operator=(const XmlNameCharacters&) = delete;

    // The end of the name without a colon that starts at at (at itself when
    // none starts there).
    std::size_t ScanNcName(std::string_view bytes, std::size_t at);

private:
    bool Accepts(char32_t character, bool first);

    struct Cache;
    std::unique_ptr<Cache> m_cache; // made at the first character beyond ASCII
};
