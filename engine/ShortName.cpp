// Shortening a file name that is too long for a folder.
#include "engine/ShortName.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace {

// Longer text after the last dot is no extension worth keeping whole.
constexpr std::size_t kLongestExtension = 16;
constexpr std::size_t kMarkBytes = 9; // "~" and eight hexadecimal digits

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string Mark(const std::string& name)
{
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    char text[kMarkBytes + 1];
    std::snprintf(text, sizeof text, "~%08lx", crc & 0xFFFFFFFFul);
    return text;
}

} // namespace

std::string ShortenedName(const std::string& name, std::size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return name;
    std::string extension;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && name.size() - dot <= kLongestExtension)
        extension = name.substr(dot);
    const std::size_t room = maxBytes > kMarkBytes + extension.size() ? maxBytes - kMarkBytes - extension.size() : 0;
    std::size_t cut = std::min(room, name.size());
    // A character cut in half would leave a name that is not UTF-8 any more.
    while (cut > 0 && IsContinuationByte(name[cut]))
        --cut;
    return name.substr(0, cut) + Mark(name) + extension;
}
