// Conversions between UTF-16, UTF-8, ISO 8859-1 and paths.
#include "platform/Text.h"

namespace platform {

namespace {

// Stands in for any UTF-16 unit or UTF-8 sequence that cannot be converted when bytes are not
// being kept.
constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point as 1 to 4 UTF-8 bytes, split at 0x80, 0x800 and 0x10000 by how many
// payload bits the point needs; Encode passes only values up to U+10FFFF, so four bytes always
// suffice.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two-byte form: the top 5 of 11 bits after the 110 marker, then the low 6 bits after a 10
        // marker; U+00E9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Points above U+FFFF become a surrogate pair: after subtracting 0x10000 the 20 remaining bits
// split 10 and 10, so U+1F600 leaves 0xF600 and gives 0xD83D 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// keepBytes: a lone surrogate U+DC80 to U+DCFF is the byte it stands for (see FromPath).
std::string Encode(std::u16string_view text, bool keepBytes)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts as half a pair only when a low one follows; D83D DE00 combine to
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i steps over the low half.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (keepBytes && cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp & 0xFF);
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// keepBytes: a byte that is not part of a well-formed sequence becomes the lone
// surrogate U+DC00 plus the byte instead of U+FFFD.
std::u16string Decode(std::string_view text, bool keepBytes)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // The lead byte's top bits give the sequence length and its remaining bits seed cp;
        // minimum is the smallest point that needs that length, used to reject overlong forms.
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
            minimum = 0x10000;
        } else {
            AppendUtf16(out, keepBytes ? static_cast<char32_t>(0xDC00 | b) : kReplacement);
            ++i;
            continue;
        }
        bool valid = true;
        // Stops at the first byte that is missing or not 10xxxxxx, so a truncated "\xE2\x82" at
        // the end of the text fails here.
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), points above U+10FFFF that
        // leads F5 to F7 produce, and encoded surrogates; only the lead byte is consumed, so the
        // bytes after it are read again as new sequences.
        if (!valid || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendUtf16(out, keepBytes ? static_cast<char32_t>(0xDC00 | b) : kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        // Consumes the lead and all of its continuation bytes.
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

std::string ToUtf8(std::u16string_view text)
{
    return Encode(text, false);
}

std::u16string FromUtf8(std::string_view text)
{
    return Decode(text, false);
}

// The kept surrogates turn back into their raw bytes, so a name read by FromPath gives back the
// same byte string.
std::filesystem::path ToPath(std::u16string_view text)
{
    return std::filesystem::path(Encode(text, true));
}

std::u16string FromPath(const std::filesystem::path& path)
{
    // Bytes outside well-formed UTF-8 come back as U+DC80 to U+DCFF rather than U+FFFD, since only
    // bytes from 0x80 up can fail and ORing them into 0xDC00 stays in that range.
    return Decode(path.native(), true);
}

std::u16string EscapeUndecodedBytes(std::u16string_view text)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        // The same range FromPath produces; each such unit becomes a backslash, "x" and its low
        // byte as two upper-case hex digits.
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out += u"\\x";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Well-formed UTF-8 as the standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view bytes)
{
    // Empty input counts as well-formed.
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are left out because they could only start overlong two-byte forms.
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            // Narrowing the first continuation byte rejects overlong three-byte forms after E0 and
            // encoded surrogates after ED.
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            // Likewise rejects overlong four-byte forms after F0 and points above U+10FFFF after
            // F4.
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Fewer bytes remain than the sequence needs, e.g. a lone 0xC3 at the end.
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            // Only the first continuation byte has a narrowed range; the later ones take 0x80 to
            // 0xBF.
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::u16string EscapeMarkup(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        // Each of the five characters becomes its decimal code as a reference, so "&" gives
        // "&#38;" and "<" gives "&#60;"; all other units, surrogates included, are copied
        // unchanged.
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'') {
            out += u"&#";
            for (const char digit : std::to_string(static_cast<int>(c)))
                out += static_cast<char16_t>(digit);
            out += u';';
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string WidenLatin1(std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    // Going through unsigned char keeps 0xE9 as U+00E9; a signed char would widen to 0xFFE9.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    return out;
}

} // namespace platform
