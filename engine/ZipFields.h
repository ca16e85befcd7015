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

// An entry name's bytes: a record's name field ends at a NUL byte.
inline std::string NameBytes(const unsigned char* bytes, std::size_t length)
{
    const void* nul = std::memchr(bytes, '\0', length);
    if (nul != nullptr)
        length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}
