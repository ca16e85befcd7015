// What every expat pass of the engine needs: a parser that frees itself and the
// lookup of an attribute by its literal name (no namespace processing).
#pragma once

#include <expat.h>

#include <cstring>
#include <memory>

struct ExpatParserDeleter
{
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ExpatParserPtr = std::unique_ptr<XML_ParserStruct, ExpatParserDeleter>;

// A plain parser: no namespace processing, no unknown-encoding handler. Null when out of memory.
inline ExpatParserPtr MakeExpatParser()
{
    return ExpatParserPtr(XML_ParserCreate(nullptr));
}

// The value of the attribute named so, or null.
inline const char* FindExpatAttribute(const XML_Char** attributes, const char* name)
{
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return nullptr;
}
