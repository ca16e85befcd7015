// The text of a salvaged entry's name.
#include "engine/EntryTable.h"

#include "platform/Text.h"

std::u16string EntryNameText(std::string_view nameBytes, char16_t separator)
{
    // Any byte string yields text: valid UTF-8 is decoded, and anything else is widened byte by
    // byte.
    std::u16string text =
        platform::IsUtf8(nameBytes) ? platform::FromUtf8(nameBytes) : platform::WidenLatin1(nameBytes);
    if (separator != u'\0') {
        for (char16_t& c : text) {
            // Both slash kinds become the separator, so "a/b\c" with u'\\' gives "a\b\c".
            if (c == u'/' || c == u'\\')
                c = separator;
        }
    }
    return text;
}
