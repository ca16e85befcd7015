// The content fallback: keeps a whole content.xml, otherwise writes the template.
#include "engine/ContentFallback.h"

#include "engine/ContentTemplate.h"
#include "engine/PackageParts.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"

#include <expat.h>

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
        ++search.depth;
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
    const bool wellFormed
        = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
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
    case platform::PathKind::Missing:
        break;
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
