// The content fallback: keeps a whole content.xml, otherwise writes the template.
#include "engine/ContentFallback.h"

#include "engine/ContentTemplate.h"
#include "engine/PackageParts.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"
#include "platform/FolderTree.h"

#include <expat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kOfficeNamespace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

struct ParserDeleter
{
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// Looks for office:body as a child of the root element, with the prefix office
// bound to the office namespace by the declarations in scope there.
struct BodySearch
{
    XML_Parser parser = nullptr;
    int depth = 0;
    std::vector<std::pair<int, std::string>> officeBindings; // depth of the declaring element, namespace
    bool found = false;
    bool failed = false;
};

void XMLCALL OnBodySearchStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    BodySearch& search = *static_cast<BodySearch*>(data);
    // Nothing may unwind through expat.
    try {
        if (++search.depth > kMaxOpenElements) {
            search.failed = true;
            XML_StopParser(search.parser, XML_FALSE);
            return;
        }
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            if (std::strcmp(a[0], "xmlns:office") == 0)
                search.officeBindings.emplace_back(search.depth, a[1]);
        }
        if (search.depth == 2 && std::strcmp(element, "office:body") == 0 && !search.officeBindings.empty() &&
            search.officeBindings.back().second == kOfficeNamespace)
            search.found = true;
    } catch (...) {
        search.failed = true;
        XML_StopParser(search.parser, XML_FALSE);
    }
}

void XMLCALL OnBodySearchEnd(void* data, const XML_Char*)
{
    BodySearch& search = *static_cast<BodySearch*>(data);
    // An element declares a prefix at most once (a second would be a duplicate attribute).
    if (!search.officeBindings.empty() && search.officeBindings.back().first == search.depth)
        search.officeBindings.pop_back();
    --search.depth;
}

// Whether bytes are a whole content document: well-formed by the same plain
// expat pass the package fallback uses, and holding the office body.
bool IsWholeContent(std::string_view bytes)
{
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser)
        return false;
    BodySearch search;
    search.parser = parser.get();
    XML_SetUserData(parser.get(), &search);
    XML_SetElementHandler(parser.get(), OnBodySearchStart, OnBodySearchEnd);
    const bool wellFormed =
        XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    return wellFormed && !search.failed && search.found;
}

enum class Salvaged
{
    Keep,
    Replace,
};

// A content.xml of the template's size or more is kept; a shorter one only when whole.
Salvaged JudgeSalvagedContent(const std::filesystem::path& path)
{
    platform::FileHandle file;
    std::uint64_t length = 0;
    if (platform::OpenForRead(path, file) != 0 || platform::FileLength(file.Fd(), length) != 0)
        return Salvaged::Replace;
    if (length >= kContentTemplateSize)
        return Salvaged::Keep;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (platform::ReadAt(file.Fd(), bytes.data(), bytes.size(), 0) != static_cast<std::int64_t>(bytes.size()))
        return Salvaged::Replace;
    return IsWholeContent(bytes) ? Salvaged::Keep : Salvaged::Replace;
}

} // namespace

int EnsureContentBody(const std::filesystem::path& workFolder, DocumentKind kind)
{
    const std::string_view content = ContentTemplate(kind);
    const std::filesystem::path path = workFolder / kContentPath;
    switch (platform::KindOf(path)) {
    case platform::PathKind::File:
        if (JudgeSalvagedContent(path) == Salvaged::Keep)
            return 0;
        (void)platform::RemoveFile(path); // an unreadable file may not be writable either
        break;
    case platform::PathKind::Other:
        (void)platform::RemoveFile(path); // never write through a link
        break;
    case platform::PathKind::Folder:
        // A hostile name like content.xml/x made a folder where the document belongs.
        if (const int rc = platform::RemoveTree(path))
            return rc;
        break;
    case platform::PathKind::Missing: break;
    }
    platform::FileHandle file;
    if (const int rc = platform::CreateForWrite(path, file))
        return rc;
    if (const int rc = platform::WriteAll(file.Fd(), content.data(), content.size()))
        return rc;
    return file.Close();
}

bool ContentIsSalvaged(const std::filesystem::path& workFolder, DocumentKind kind)
{
    platform::FileHandle file;
    std::uint64_t length = 0;
    if (platform::OpenForRead(workFolder / kContentPath, file) != 0 || platform::FileLength(file.Fd(), length) != 0)
        return false;
    const std::string_view content = ContentTemplate(kind);
    if (length != content.size())
        return true;
    std::string bytes(content.size(), '\0');
    return platform::ReadAt(file.Fd(), bytes.data(), bytes.size(), 0) != static_cast<std::int64_t>(bytes.size()) ||
           bytes != content;
}

namespace {

constexpr std::size_t kSurveyChunk = 64 * 1024;
// The depth of office:body, of the element that holds the document's kind
// below it (office:presentation …), and of that element's children.
constexpr int kBodyDepth = 2;
constexpr int kKindDepth = 3;
constexpr int kTopDepth = 4;

bool Named(const XML_Char* element, const char* name)
{
    return std::strcmp(element, name) == 0;
}

// What the body holds decides its units and where it may be cut: the pages
// (draw:page) of a presentation or a drawing, each a place to cut after; the
// paragraphs (text:p, text:h, at any depth) of a text document, cut after
// any whole child of office:text; the rows (table:table-row) of a
// spreadsheet's sheets, not those of a table nested in a cell, cut after a
// row or a whole sheet.
class BodyUnits
{
public:
    void Start(const XML_Char* element, int depth)
    {
        if (depth == kBodyDepth)
            m_inBody = Named(element, "office:body");
        else if (depth == kKindDepth && m_inBody)
            m_body = Named(element, "office:presentation") || Named(element, "office:drawing") ? Body::Pages
                     : Named(element, "office:text")                                           ? Body::Text
                     : Named(element, "office:spreadsheet")                                    ? Body::Sheets
                                                                                               : Body::None;
        else if (m_body == Body::Sheets && depth > kTopDepth && m_sheetOpen && Named(element, "table:table"))
            ++m_nestedTables;
        else if (m_body == Body::Sheets && depth == kTopDepth)
            m_sheetOpen = Named(element, "table:table");
    }

    // After the element at depth ends: whether the document may be cut right there.
    bool End(const XML_Char* element, int depth)
    {
        bool cut = false;
        switch (m_body) {
        case Body::None: break;
        case Body::Pages:
            if (depth == kTopDepth && Named(element, "draw:page")) {
                ++m_units;
                cut = true;
            }
            break;
        case Body::Text:
            if (depth >= kTopDepth && (Named(element, "text:p") || Named(element, "text:h")))
                ++m_units;
            cut = depth == kTopDepth;
            break;
        case Body::Sheets:
            if (depth == kTopDepth) {
                cut = m_sheetOpen;
                m_sheetOpen = false;
            } else if (m_sheetOpen && Named(element, "table:table")) {
                --m_nestedTables;
            } else if (m_sheetOpen && m_nestedTables == 0 && Named(element, "table:table-row")) {
                ++m_units;
                cut = true;
            }
            break;
        }
        if (depth == kKindDepth)
            m_body = Body::None;
        else if (depth == kBodyDepth)
            m_inBody = false;
        return cut;
    }

    std::size_t Units() const { return m_units; }

private:
    enum class Body
    {
        None,
        Pages,
        Text,
        Sheets,
    };
    bool m_inBody = false;
    Body m_body = Body::None;
    bool m_sheetOpen = false; // a sheet (a table:table child of office:spreadsheet) is open
    int m_nestedTables = 0;   // tables open inside the sheet's cells
    std::size_t m_units = 0;
};

struct Survey
{
    XML_Parser parser = nullptr;
    BodySearch body;
    BodyUnits units;
};

void XMLCALL OnSurveyStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    Survey& survey = *static_cast<Survey*>(data);
    OnBodySearchStart(&survey.body, element, attributes);
    if (!survey.body.failed)
        survey.units.Start(element, survey.body.depth);
}

void XMLCALL OnSurveyEnd(void* data, const XML_Char* element)
{
    Survey& survey = *static_cast<Survey*>(data);
    (void)survey.units.End(element, survey.body.depth);
    OnBodySearchEnd(&survey.body, element);
}

} // namespace

ContentSurvey SurveyContent(int fd)
{
    ContentSurvey result;
    ParserPtr parser(XML_ParserCreate(nullptr));
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kSurveyChunk]);
    if (!parser || !buffer)
        return result;
    Survey survey;
    survey.parser = parser.get();
    survey.body.parser = parser.get();
    XML_SetUserData(parser.get(), &survey);
    XML_SetElementHandler(parser.get(), OnSurveyStart, OnSurveyEnd);
    std::uint64_t offset = 0;
    for (;;) {
        const std::int64_t got = platform::ReadAt(fd, buffer.get(), kSurveyChunk, offset);
        if (got < 0)
            return result;
        offset += static_cast<std::uint64_t>(got);
        if (XML_Parse(parser.get(), buffer.get(), static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK)
            return result;
        if (got == 0)
            break;
    }
    result.wellFormed = !survey.body.failed;
    result.hasBody = survey.body.found;
    result.units = survey.units.Units();
    return result;
}

struct ContentPrefix::State
{
    int outFd = -1;
    ParserPtr parser;
    int depth = 0;
    BodyUnits units;
    std::vector<std::string> open;  // the names of the open elements, outermost first
    std::uint64_t lastStartEnd = 0; // where the last start tag ends
    std::uint64_t cut = 0;          // where the last place to cut is
    std::size_t unitsAtCut = 0;
    // The end tags that close the elements open at the cut, outermost first;
    // closingAt[i] is the length of those of the outermost i elements.
    std::string closing;
    std::vector<std::size_t> closingAt{0};
    int lowest = 0; // the least depth since the cut: the elements up to it are still those open there
    bool broken = false;
    bool failed = false;
};

namespace {

std::uint64_t EventEnd(XML_Parser parser)
{
    return static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)) +
           static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser));
}

void Fail(ContentPrefix::State& state)
{
    state.failed = true;
    XML_StopParser(state.parser.get(), XML_FALSE);
}

// Notes a place to cut after the element that just ended: the end tags for the
// elements open there are built anew only above the least depth since the
// last cut, so the work stays in proportion to the elements seen.
void NoteCut(ContentPrefix::State& state, std::uint64_t at)
{
    const int keep = std::min(state.lowest, static_cast<int>(state.closingAt.size()) - 1);
    state.closing.resize(state.closingAt[static_cast<std::size_t>(keep)]);
    state.closingAt.resize(static_cast<std::size_t>(keep) + 1);
    for (int level = keep; level < state.depth; ++level) {
        state.closing += "</" + state.open[static_cast<std::size_t>(level)] + ">";
        state.closingAt.push_back(state.closing.size());
    }
    state.lowest = state.depth;
    state.cut = at;
    state.unitsAtCut = state.units.Units();
}

void XMLCALL OnPrefixStart(void* data, const XML_Char* element, const XML_Char**)
{
    auto& state = *static_cast<ContentPrefix::State*>(data);
    try {
        // Too deep: nothing is kept, the template stands in.
        if (++state.depth > kMaxOpenElements) {
            Fail(state);
            return;
        }
        state.open.resize(static_cast<std::size_t>(state.depth));
        state.open.back() = element;
        state.lastStartEnd = EventEnd(state.parser.get());
        state.units.Start(element, state.depth);
    } catch (...) {
        Fail(state);
    }
}

void XMLCALL OnPrefixEnd(void* data, const XML_Char* element)
{
    auto& state = *static_cast<ContentPrefix::State*>(data);
    try {
        const bool cut = state.units.End(element, state.depth);
        state.open.pop_back();
        state.lowest = std::min(state.lowest, --state.depth);
        if (cut) {
            // An empty element's end comes with no bytes of its own: it ends with its start tag.
            const std::uint64_t count = static_cast<std::uint64_t>(XML_GetCurrentByteCount(state.parser.get()));
            NoteCut(state, count == 0 ? state.lastStartEnd : EventEnd(state.parser.get()));
        }
    } catch (...) {
        Fail(state);
    }
}

} // namespace

ContentPrefix::ContentPrefix(int outFd)
    : m_state(new (std::nothrow) State)
{
    if (!m_state)
        return;
    m_state->outFd = outFd;
    m_state->parser.reset(XML_ParserCreate(nullptr));
    if (!m_state->parser) {
        m_state->failed = true;
        return;
    }
    XML_SetUserData(m_state->parser.get(), m_state.get());
    XML_SetElementHandler(m_state->parser.get(), OnPrefixStart, OnPrefixEnd);
}

ContentPrefix::~ContentPrefix() = default;

bool ContentPrefix::Feed(const char* data, std::size_t size)
{
    if (!m_state || m_state->failed || m_state->broken)
        return false;
    if (platform::WriteAll(m_state->outFd, data, size) != 0) {
        m_state->failed = true;
        return false;
    }
    if (XML_Parse(m_state->parser.get(), data, static_cast<int>(size), XML_FALSE) != XML_STATUS_OK)
        m_state->broken = true;
    return !m_state->broken && !m_state->failed;
}

std::size_t ContentPrefix::Finish()
{
    if (!m_state || m_state->failed || m_state->unitsAtCut == 0)
        return 0;
    State& state = *m_state;
    // The end tags go innermost first.
    std::string closing;
    closing.reserve(state.closing.size());
    for (std::size_t level = state.closingAt.size() - 1; level > 0; --level)
        closing.append(state.closing, state.closingAt[level - 1], state.closingAt[level] - state.closingAt[level - 1]);
    if (platform::CutFile(state.outFd, state.cut) != 0 ||
        platform::WriteAll(state.outFd, closing.data(), closing.size()) != 0)
        return 0;
    // Never a partial document that does not parse.
    const ContentSurvey check = SurveyContent(state.outFd);
    if (!check.wellFormed || !check.hasBody || check.units != state.unitsAtCut)
        return 0;
    return state.unitsAtCut;
}
