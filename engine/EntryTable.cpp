// The texts of a salvaged entry, made from its record when asked for.
#include "engine/EntryTable.h"

#include "engine/EntryTime.h"
#include "platform/Text.h"

namespace {

} // namespace

std::u16string EntryNameText(std::string_view nameBytes, char16_t separator)
{
    std::u16string text =
        platform::IsUtf8(nameBytes) ? platform::FromUtf8(nameBytes) : platform::WidenLatin1(nameBytes);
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
