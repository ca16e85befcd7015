// The mender's entry: the well-formedness check before and after, and where
// each mend is in lines and columns.
#include "engine/XmlMender.h"

#include "engine/ExpatParser.h"
#include "engine/PackageParts.h"
#include "engine/XmlCharacters.h"
#include "engine/XmlMenderCore.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Expat takes a length that fits an int.
constexpr std::size_t kParseChunk = std::size_t{1} << 30;

struct DepthCount
{
    XML_Parser parser = nullptr;
    int depth = 0;
    bool tooDeep = false;
};

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**)
{
    auto& count = *static_cast<DepthCount*>(data);
    if (++count.depth > kMaxOpenElements) {
        count.tooDeep = true;
        XML_StopParser(count.parser, XML_FALSE);
    }
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    --static_cast<DepthCount*>(data)->depth;
}

// The characters of [from, to), no line break among them, a byte that is no
// UTF-8 counting as one; eight bytes at a time while they are ASCII.
std::uint64_t Columns(std::string_view part, std::size_t from, std::size_t to)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::uint64_t count = 0;
    std::size_t at = from;
    while (at < to) {
        if (to - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, part.data() + at, 8);
            if ((word & kHighBits) == 0) {
                count += 8;
                at += 8;
                continue;
            }
        }
        char32_t character = 0;
        const std::size_t length =
            static_cast<unsigned char>(part[at]) < 0x80 ? 1 : DecodeUtf8(part.substr(0, to), at, character);
        at += length == 0 ? 1 : length;
        ++count;
    }
    return count;
}

// Line and column of every mend, counted in one pass over the part: lines end
// at a line feed, a carriage return, or both together; columns count characters.
void Locate(std::string_view part, std::vector<XmlMend>& mends)
{
    std::stable_sort(mends.begin(), mends.end(),
                     [](const XmlMend& a, const XmlMend& b) { return a.offset < b.offset; });
    // The next line feed and carriage return at or after a place, each looked
    // for again only once passed, so the part is read once whatever its lines.
    std::size_t lineFeed = 0;
    std::size_t carriageReturn = 0;
    const auto nextBreak = [&](std::size_t from) {
        if (lineFeed != std::string_view::npos && lineFeed < from)
            lineFeed = part.find('\n', from);
        if (carriageReturn != std::string_view::npos && carriageReturn < from)
            carriageReturn = part.find('\r', from);
        return std::min(lineFeed, carriageReturn);
    };
    lineFeed = part.find('\n');
    carriageReturn = part.find('\r');
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::size_t at = 0;
    std::size_t lineBreak = nextBreak(0);
    for (XmlMend& mend : mends) {
        const std::size_t to = std::min<std::size_t>(mend.offset, part.size());
        while (at < to) {
            if (lineBreak >= to) {
                column += Columns(part, at, to);
                at = to;
                break;
            }
            ++line;
            column = 1;
            const bool pair = part[lineBreak] == '\r' && lineBreak + 1 < part.size() && part[lineBreak + 1] == '\n';
            at = lineBreak + (pair ? 2 : 1);
            lineBreak = nextBreak(at);
        }
        mend.line = line;
        mend.column = column;
    }
}

// One expat pass over the whole part, with or without namespace processing,
// with at most kMaxOpenElements elements open at once.
bool Parses(std::string_view part, bool namespaces)
{
    ExpatParserPtr parser(namespaces ? XML_ParserCreateNS(nullptr, '\0') : XML_ParserCreate(nullptr));
    if (!parser)
        throw std::bad_alloc();
    DepthCount count;
    count.parser = parser.get();
    XML_SetUserData(parser.get(), &count);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(kParseChunk, part.size() - at);
        const bool last = at + length == part.size();
        if (XML_Parse(parser.get(), part.data() + at, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY)
                throw std::bad_alloc();
            return false;
        }
        at += length;
    } while (at < part.size());
    return !count.tooDeep;
}

} // namespace

bool IsWellFormedXml(std::string_view part)
{
    // With namespace processing: a prefix no declaration binds is a fault too.
    // (No separator between a namespace name and a local name: a separator a name
    // may hold would make expat refuse a sound part.)
    return Parses(part, true);
}

XmlMendResult MendXml(std::string_view part)
{
    XmlMendResult result;
    try {
        if (IsWellFormedXml(part)) {
            result.status = XmlMendStatus::WellFormed;
            return result;
        }
        XmlMenderCore core(part, result.mends);
        result.reason = core.Run();
        if (result.reason == XmlGiveUp::None) {
            result.bytes = core.TakeOutput();
            // What cannot be told cannot be trusted either. The pass declares
            // every prefix it meets, so the check after it is expat's plain one,
            // which costs a third less than one with namespaces.
            if (result.mends.empty() || !Parses(result.bytes, false))
                result.reason = XmlGiveUp::StillMalformed;
        }
    } catch (const std::bad_alloc&) {
        result.reason = XmlGiveUp::OutOfMemory;
    }
    if (result.reason != XmlGiveUp::None) {
        result.status = XmlMendStatus::GaveUp;
        result.bytes.clear();
        result.mends.clear();
        return result;
    }
    Locate(part, result.mends);
    result.status = XmlMendStatus::Mended;
    return result;
}
