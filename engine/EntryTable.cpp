// The texts of a salvaged entry, made from its record when asked for.
#include "engine/EntryTable.h"

#include "engine/EntryTime.h"
#include "platform/Text.h"

namespace {

// Well-formed UTF-8 as the standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes)
{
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
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

std::u16string EntryNameText(std::string_view nameBytes, char16_t separator)
{
    std::u16string text = IsValidUtf8(nameBytes) ? platform::FromUtf8(nameBytes) : platform::WidenLatin1(nameBytes);
    if (separator != u'\0') {
        for (char16_t& c : text) {
            if (c == u'/' || c == u'\\')
                c = separator;
        }
    }
    return text;
}

std::u16string EntryTimeText(const SalvagedEntry& entry)
{
    return FormatEntryTime(entry.dosDate, entry.dosTime);
}
