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

bool EnsureContentXml(const std::filesystem::path& workFolder)
{
    const std::string_view content = ContentTemplate();
    if (content.size() != kContentTemplateSize)
        return false;
    const std::filesystem::path path = workFolder / kContentPath;
    switch (platform::KindOf(path)) {
    case platform::PathKind::File:
        if (JudgeSalvagedContent(path) == Salvaged::Keep)
            return true;
        (void)platform::RemoveFile(path); // an unreadable file may not be writable either
        break;
    case platform::PathKind::Other:
        (void)platform::RemoveFile(path); // never write through a link
        break;
    case platform::PathKind::Folder:
        // A hostile name like content.xml/x made a folder where the document belongs.
        if (platform::RemoveTree(path) != 0)
            return false;
        break;
    case platform::PathKind::Missing: break;
    }
    platform::FileHandle file;
    if (platform::CreateForWrite(path, file) != 0)
        return false;
    return platform::WriteAll(file.Fd(), content.data(), content.size()) == 0 && file.Close() == 0;
}

bool ContentIsSalvaged(const std::filesystem::path& workFolder)
{
    platform::FileHandle file;
    std::uint64_t length = 0;
    if (platform::OpenForRead(workFolder / kContentPath, file) != 0 || platform::FileLength(file.Fd(), length) != 0)
        return false;
    const std::string_view content = ContentTemplate();
    if (length != content.size())
        return true;
    std::string bytes(content.size(), '\0');
    return platform::ReadAt(file.Fd(), bytes.data(), bytes.size(), 0) != static_cast<std::int64_t>(bytes.size()) ||
           bytes != content;
}

namespace {

constexpr std::size_t kSurveyChunk = 64 * 1024;
// The depths of the elements around a slide: the root, office:body,
// office:presentation, then draw:page.
constexpr int kPageDepth = 4;

struct Survey
{
    XML_Parser parser = nullptr;
    BodySearch body;
    int bodyDepth = 0; // depth of office:body while inside it
    std::size_t slides = 0;
};

void XMLCALL OnSurveyStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    Survey& survey = *static_cast<Survey*>(data);
    const bool before = survey.body.found;
    OnBodySearchStart(&survey.body, element, attributes);
    if (!before && survey.body.found)
        survey.bodyDepth = survey.body.depth;
    if (survey.bodyDepth != 0 && survey.body.depth == kPageDepth && std::strcmp(element, "draw:page") == 0)
        ++survey.slides;
}

void XMLCALL OnSurveyEnd(void* data, const XML_Char* element)
{
    Survey& survey = *static_cast<Survey*>(data);
    if (survey.body.depth == survey.bodyDepth)
        survey.bodyDepth = 0;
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
    result.slides = survey.slides;
    return result;
}

struct ContentPrefix::State
{
    int outFd = -1;
    ParserPtr parser;
    int depth = 0;
    std::string ancestors[kPageDepth - 1]; // the names of the elements around a slide
    std::uint64_t pageStartEnd = 0;        // where the open page's start tag ends
    std::uint64_t cut = 0;                 // where the last complete slide ends
    std::string closing;                   // the end tags that close the document there
    std::size_t slides = 0;
    bool broken = false;
    bool failed = false;
};

namespace {

std::uint64_t EventEnd(XML_Parser parser)
{
    return static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser)) +
           static_cast<std::uint64_t>(XML_GetCurrentByteCount(parser));
}

void XMLCALL OnPrefixStart(void* data, const XML_Char* element, const XML_Char**)
{
    auto& state = *static_cast<ContentPrefix::State*>(data);
    try {
        // Too deep: no slides are kept, the template stands in.
        if (++state.depth > kMaxOpenElements) {
            state.failed = true;
            XML_StopParser(state.parser.get(), XML_FALSE);
            return;
        }
        if (state.depth < kPageDepth)
            state.ancestors[state.depth - 1] = element;
        else if (state.depth == kPageDepth)
            state.pageStartEnd = EventEnd(state.parser.get());
    } catch (...) {
        state.failed = true;
        XML_StopParser(state.parser.get(), XML_FALSE);
    }
}

void XMLCALL OnPrefixEnd(void* data, const XML_Char* element)
{
    auto& state = *static_cast<ContentPrefix::State*>(data);
    try {
        if (state.depth == kPageDepth && std::strcmp(element, "draw:page") == 0 &&
            state.ancestors[1] == "office:body" && state.ancestors[2] == "office:presentation") {
            // An empty element's end comes with no bytes of its own.
            const std::uint64_t count = static_cast<std::uint64_t>(XML_GetCurrentByteCount(state.parser.get()));
            state.cut = count == 0 ? state.pageStartEnd : EventEnd(state.parser.get());
            ++state.slides;
            if (state.closing.empty()) {
                for (int i = kPageDepth - 2; i >= 0; --i)
                    state.closing += "</" + state.ancestors[i] + ">";
            }
        }
        --state.depth;
    } catch (...) {
        state.failed = true;
        XML_StopParser(state.parser.get(), XML_FALSE);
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
    if (!m_state || m_state->failed || m_state->slides == 0)
        return 0;
    State& state = *m_state;
    if (platform::CutFile(state.outFd, state.cut) != 0 ||
        platform::WriteAll(state.outFd, state.closing.data(), state.closing.size()) != 0)
        return 0;
    // Never a partial document that does not parse.
    const ContentSurvey check = SurveyContent(state.outFd);
    if (!check.wellFormed || !check.hasBody || check.slides != state.slides)
        return 0;
    return state.slides;
}
