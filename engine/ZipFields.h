// Reading the fields of ZIP records: little-endian numbers and name fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline std::uint16_t U16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t U32(const unsigned char* p)
{
    return U16(p) | (static_cast<std::uint32_t>(U16(p + 2)) << 16);
}

inline std::uint64_t U64(const unsigned char* p)
{
    return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
}

// A 32-bit size or offset of this value stands for a 64-bit one in the ZIP64
// extended information field (id 0x0001) of the same header's extra field.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

// The data of the extra field's ZIP64 block, or nullptr when it has none (or
// its blocks run past the field). length receives the block's data length.
inline const unsigned char* FindZip64Block(const unsigned char* extra, std::size_t extraLength, std::size_t& length)
{
    constexpr std::uint16_t kZip64Id = 0x0001;
    std::size_t at = 0;
    while (extraLength - at >= 4) { // at never passes extraLength
        const std::uint16_t id = U16(extra + at);
        const std::size_t size = U16(extra + at + 2);
        if (size > extraLength - at - 4)
            return nullptr;
        if (id == kZip64Id) {
            length = size;
            return extra + at + 4;
        }
        at += 4 + size;
    }
    return nullptr;
}

// Takes from the ZIP64 block of a header's extra field the 64-bit values of the
// fields marked with kZip64Marker. fields are the header's values in the order
// the block holds them (uncompressed size, compressed size, then, for a central
// record, the local header's offset); the block holds only the marked ones, in
// that order, except in a local header, which holds both sizes whenever it has
// room for them. A value the block does not hold keeps its marker. True when the
// extra field has a ZIP64 block (a data descriptor then has 64-bit sizes).
inline bool ReadZip64Values(const unsigned char* extra, std::size_t extraLength, std::uint64_t* const* fields,
                            std::size_t count, bool localHeader)
{
    std::size_t length = 0;
    const unsigned char* block = FindZip64Block(extra, extraLength, length);
    if (block == nullptr)
        return false;
    const bool bothSizes = localHeader && length >= 16;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool marked = *fields[i] == kZip64Marker;
        if (!marked && !(bothSizes && i < 2))
            continue;
        if (length - at < 8)
            break;
        if (marked)
            *fields[i] = U64(block + at);
        at += 8;
    }
    return true;
}

// An entry name's bytes: a record's name field ends at a NUL byte.
inline std::string NameBytes(const unsigned char* bytes, std::size_t length)
{
    const void* nul = std::memchr(bytes, '\0', length);
    if (nul != nullptr)
        length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}
