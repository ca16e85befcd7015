// UTF-8, XML's characters and names, Windows-1252.
#include "engine/XmlCharacters.h"

#include "engine/ExpatParser.h"

#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr char32_t kLastBmp = 0xFFFF;

// The characters Windows-1252 puts at 0x80 to 0x9F; 0 marks the five it leaves unassigned.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// ASCII's characters of names without a colon: 1 may begin one, 2 only follow.
constexpr std::array<unsigned char, 128> MakeAsciiName()
{
    // Letters A to Z with their lower-case forms 32 above, and '_', may begin a name; digits, '-'
    // and '.' may only follow; every other ASCII byte, the colon included, stays 0 and ends a
    // name.
    std::array<unsigned char, 128> name{};
    for (int c = 'A'; c <= 'Z'; ++c)
        name[c] = name[c + 32] = 1;
    name['_'] = 1;
    for (int c = '0'; c <= '9'; ++c)
        name[c] = 2;
    name['-'] = name['.'] = 2;
    return name;
}
constexpr std::array<unsigned char, 128> kAsciiName = MakeAsciiName();

} // namespace

// Returns the byte count of the character at at, or 0 for a malformed one; at must lie inside
// bytes. For C3 A9 the value is 3 << 6 | 0x29 = 0xE9 with length 2.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t& character)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    // Leads C0 and C1 could only start overlong forms and leads above F4 only values past
    // 0x10FFFF, so both are refused here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(byte(i)))
            return 0;
        value = value << 6 | (byte(i) & 0x3F);
    }
    // least refuses the remaining overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    character = value;
    return length;
}

char32_t Windows1252Character(unsigned char byte)
{
    // Outside 0x80 to 0x9F a byte is its own code point; an unassigned byte inside that range also
    // stays as itself.
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char16_t mapped = kWindows1252High[byte - 0x80];
    return mapped != 0 ? mapped : byte;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // The form is chosen by value: 0x20AC gives E2 82 AC.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string CharacterName(char32_t c)
{
    char text[16];
    // At least four hexadecimal digits: 0xE9 gives "U+00E9".
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// What the parser said of each character of the Basic Multilingual Plane, as the
// first character of a name and as a later one: 0 not asked yet, 1 refused, 2 accepted.
struct XmlNameCharacters::Cache
{
    // One entry per BMP character for each position, filled lazily by Accepts.
    std::vector<unsigned char> first = std::vector<unsigned char>(kLastBmp + 1);
    std::vector<unsigned char> later = std::vector<unsigned char>(kLastBmp + 1);
    ExpatParserPtr parser = MakeExpatParser();
};

XmlNameCharacters::XmlNameCharacters() = default;
XmlNameCharacters::~XmlNameCharacters() = default;

bool XmlNameCharacters::Accepts(char32_t character, bool first)
{
    // The parser takes no character beyond the Basic Multilingual Plane into a name.
    if (character > kLastBmp || !IsXmlChar(character))
        return false;
    // The cache, with its two tables and parser, is made only when a character gets this far.
    if (!m_cache)
        m_cache = std::make_unique<Cache>();
    unsigned char& known = (first ? m_cache->first : m_cache->later)[character];
    if (known == 0) {
        // The character is tried as the first letter of an element name, or after "a" for a later
        // position, and the verdict is stored; the parser is reset before each probe so earlier
        // probes leave no state behind.
        std::string probe = first ? "<" : "<a";
        AppendUtf8(probe, character);
        probe += "/>";
        bool accepted = false;
        // Without a parser every asked character is recorded as refused.
        if (m_cache->parser) {
            XML_ParserReset(m_cache->parser.get(), nullptr);
            accepted = XML_Parse(m_cache->parser.get(), probe.data(), static_cast<int>(probe.size()), XML_TRUE) ==
                       XML_STATUS_OK;
        }
        known = accepted ? 2 : 1;
    }
    return known == 2;
}

// Returns the end of the name starting at at, equal to at when none starts there: from "ab1:c" at
// 0 it gives 3, and "1ab" gives 0. Malformed UTF-8 ends the name as well.
std::size_t XmlNameCharacters::ScanNcName(std::string_view bytes, std::size_t at)
{
    std::size_t end = at;
    const std::size_t size = bytes.size();
    while (end < size) {
        const auto c = static_cast<unsigned char>(bytes[end]);
        if (c < 0x80) {
            const unsigned char kind = kAsciiName[c];
            if (kind == 0 || (kind == 2 && end == at))
                break;
            ++end;
            continue;
        }
        char32_t character = 0;
        const std::size_t length = DecodeUtf8(bytes, end, character);
        if (length == 0 || !Accepts(character, end == at))
            break;
        end += length;
    }
    return end;
}
