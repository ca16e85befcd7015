// Mends one input as an XML part and fails unless: a part left alone is
// well-formed; a mended part parses with plain expat and with namespace
// processing, within the bound of open elements, needs no more mending, grows
// no more than linearly, and tells at least one mend, each at a place of the
// input; a part given up yields nothing.

#include "engine/ExpatParser.h"
#include "engine/PackageParts.h"
#include "engine/XmlMender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "xml mender fuzzer: %s\n", what);
    std::abort();
}

struct Depth
{
    int now = 0;
    int most = 0;
};

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**)
{
    auto& depth = *static_cast<Depth*>(data);
    depth.most = std::max(depth.most, ++depth.now);
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    --static_cast<Depth*>(data)->now;
}

// An expat pass of its own, apart from the mender's; the deepest nesting seen.
bool Parses(std::string_view bytes, bool namespaces, int& deepest)
{
    ExpatParserPtr parser(namespaces ? XML_ParserCreateNS(nullptr, '\0') : XML_ParserCreate(nullptr));
    Depth depth;
    XML_SetUserData(parser.get(), &depth);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    const bool ok = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    deepest = depth.most;
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view part(reinterpret_cast<const char*>(data), size);
    const XmlMendResult result = MendXml(part);
    int deepest = 0;
    switch (result.status) {
    case XmlMendStatus::WellFormed:
        if (!Parses(part, true, deepest) || deepest > kMaxOpenElements)
            Fail("a part left alone that is not well-formed");
        if (!result.bytes.empty() || !result.mends.empty())
            Fail("a part left alone that came with bytes or mends");
        break;
    case XmlMendStatus::Mended:
        if (!Parses(result.bytes, false, deepest) || deepest > kMaxOpenElements)
            Fail("a mended part that plain expat refuses");
        if (!Parses(result.bytes, true, deepest))
            Fail("a mended part that expat refuses with namespaces");
        if (MendXml(result.bytes).status != XmlMendStatus::WellFormed)
            Fail("a mended part that needs mending again");
        if (result.bytes.size() > 16 * size + 1024)
            Fail("a mended part out of proportion to the damaged one");
        if (result.mends.empty() || result.mends.size() > kMaxXmlMends)
            Fail("a mended part without mends, or with too many");
        for (const XmlMend& mend : result.mends) {
            if (mend.offset > size || mend.line == 0 || mend.column == 0)
                Fail("a mend at no place of the part");
        }
        break;
    case XmlMendStatus::GaveUp:
        if (!result.bytes.empty() || !result.mends.empty() || result.reason == XmlGiveUp::None)
            Fail("a part given up that came with bytes, mends or no reason");
        break;
    }
    return 0;
}
