// The slides' page size from the master pages and page layouts of styles.xml.
#include "engine/StylesPageSize.h"

#include "engine/ExpatParser.h"
#include "engine/PackageParts.h"
#include "platform/FileHandle.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A hostile part must not fill memory with names; real ones hold a handful.
constexpr std::size_t kMaxNamed = 10000;
// Used only by TemplateSlidePage.
constexpr double kTemplateWidthCm = 28;
constexpr double kTemplateHeightCm = 15.75;

// The sides are kept apart because an element may give one side only, or one in an unknown unit;
// PageOf wants both.
struct Layout
{
    std::optional<double> widthCm;
    std::optional<double> heightCm;
};

// The expat user data, shared by both handlers and read afterwards by ReadSlidePage; parser is
// kept so a handler can stop the parse.
struct StylesSearch
{
    XML_Parser parser = nullptr;
    std::map<std::string, Layout> layouts;
    std::vector<std::pair<std::string, std::string>> masters; // name, page layout name, in document order
    std::string openLayout;                                   // the style:page-layout being read
    bool inLayout = false;
    bool failed = false;
    int depth = 0; // of the open elements, bounded
};

// An ODF length in centimetres; nothing for another unit, zero or less.
std::optional<double> LengthCm(const char* text)
{
    const std::string_view view(text);
    double value = 0;
    // from_chars reads the number and leaves end at the unit, so "8.5in" gives 8.5 and "in", hence
    // 21.59 cm; no space may stand between them, and !(value > 0) also turns NaN away.
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (ec != std::errc() || !(value > 0) || !std::isfinite(value))
        return std::nullopt;
    const std::string_view unit(end, static_cast<std::size_t>(view.data() + view.size() - end));
    static constexpr std::pair<std::string_view, double> kUnits[] = {
        {"cm", 1}, {"mm", 0.1}, {"in", 2.54}, {"pt", 2.54 / 72}, {"pc", 2.54 / 6},
    };
    for (const auto& [name, scale] : kUnits) {
        if (unit == name)
            return value * scale;
    }
    return std::nullopt;
}

void XMLCALL OnStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    StylesSearch& search = *static_cast<StylesSearch*>(data);
    // Nothing may unwind through expat.
    try {
        // Too deep a document stops the parse, and failed then makes ReadSlidePage give nothing.
        if (++search.depth > kMaxOpenElements) {
            search.failed = true;
            XML_StopParser(search.parser, XML_FALSE);
            return;
        }
        if (std::strcmp(element, "style:page-layout") == 0) {
            const char* name = FindExpatAttribute(attributes, "style:name");
            // A layout without a name, or beyond kMaxNamed names, is not opened, so its properties
            // element is ignored.
            search.inLayout = name != nullptr && search.layouts.size() < kMaxNamed;
            if (search.inLayout)
                search.openLayout = name;
        } else if (search.inLayout && std::strcmp(element, "style:page-layout-properties") == 0) {
            // operator[] creates the entry on first use; a later properties element for the same
            // name overwrites only the sides it names, and an unusable length clears that side.
            Layout& layout = search.layouts[search.openLayout];
            if (const char* width = FindExpatAttribute(attributes, "fo:page-width"))
                layout.widthCm = LengthCm(width);
            if (const char* height = FindExpatAttribute(attributes, "fo:page-height"))
                layout.heightCm = LengthCm(height);
        } else if (std::strcmp(element, "style:master-page") == 0 && search.masters.size() < kMaxNamed) {
            const char* name = FindExpatAttribute(attributes, "style:name");
            const char* layout = FindExpatAttribute(attributes, "style:page-layout-name");
            if (name != nullptr && layout != nullptr)
                search.masters.emplace_back(name, layout);
        }
    } catch (...) {
        // Reached when the map, vector or strings cannot allocate; the part is then treated as
        // unreadable.
        search.failed = true;
        XML_StopParser(search.parser, XML_FALSE);
    }
}

void XMLCALL OnEnd(void* data, const XML_Char* element)
{
    StylesSearch& search = *static_cast<StylesSearch*>(data);
    --search.depth;
    // Closing the layout keeps properties elements outside it from being credited to its name.
    if (std::strcmp(element, "style:page-layout") == 0)
        search.inLayout = false;
}

std::optional<SlidePage> PageOf(const StylesSearch& search, const std::pair<std::string, std::string>& master)
{
    const auto layout = search.layouts.find(master.second);
    // A master whose layout is missing or lacks a side gives nothing.
    if (layout == search.layouts.end() || !layout->second.widthCm || !layout->second.heightCm)
        return std::nullopt;
    return SlidePage{*layout->second.widthCm, *layout->second.heightCm, master.first};
}

} // namespace

SlidePage TemplateSlidePage()
{
    return SlidePage{kTemplateWidthCm, kTemplateHeightCm, std::string(kTemplateMasterName)};
}

std::optional<SlidePage> ReadSlidePage(int fd)
{
    const ExpatParserPtr parser = MakeExpatParser();
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
    if (!parser || !buffer)
        return std::nullopt;
    StylesSearch search;
    search.parser = parser.get();
    XML_SetUserData(parser.get(), &search);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    for (std::uint64_t offset = 0;;) {
        const std::int64_t got = platform::ReadAt(fd, buffer.get(), kChunk, offset);
        if (got < 0)
            return std::nullopt;
        // The last call passes isFinal once a read returns 0, so an unclosed document is still
        // reported as an error.
        if (XML_Parse(parser.get(), buffer.get(), static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK)
            return std::nullopt;
        if (got == 0)
            break;
        offset += static_cast<std::uint64_t>(got);
    }
    if (search.failed || search.masters.empty())
        return std::nullopt;
    // A "Default" master wins even when its layout is unusable: the result is then empty and the
    // first master is not tried.
    for (const auto& master : search.masters) {
        if (master.first == kTemplateMasterName)
            return PageOf(search, master);
    }
    return PageOf(search, search.masters.front());
}
