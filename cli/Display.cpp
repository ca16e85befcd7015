// Terminal text: names escaped so they print safely, and colours only where wanted.
#include "cli/Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Length of the UTF-8 sequence at text[i], or 0 when it is not a valid one.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t n = 0;
    unsigned minimum = 0;
    unsigned value = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2, minimum = 0x80, value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, minimum = 0x800, value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, minimum = 0x10000, value = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    // C1 control characters move a terminal's cursor as the C0 ones do.
    if (value >= 0x80 && value < 0xA0)
        return 0;
    return n;
}

} // namespace

std::string ShownName(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = Utf8Length(bytes, i);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (n == 0 || c < 0x20 || c == 0x7F) {
            // A whole C1 sequence is escaped byte by byte, as is an invalid one.
            const bool c1 = c == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                            static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
            const std::size_t bad = c1 ? 2 : 1;
            for (std::size_t k = 0; k < bad && i + k < bytes.size(); ++k) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(bytes[i + k]));
                out += escape;
            }
            i += bad;
            continue;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        ++i;
    }
    return out;
}

bool ColoursFor(int fd)
{
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && *noColour != '\0')
        return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0)
        return false;
    return ::isatty(fd) != 0;
}
