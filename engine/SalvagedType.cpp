// The type of a salvaged tree, from its mimetype, its manifest's root entry or the input's name.
#include "engine/SalvagedType.h"

#include "engine/ExpatParser.h"
#include "engine/PackageParts.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Size of each piece of the manifest read and handed to expat, so only one chunk is held in memory
// whatever the manifest's size.
constexpr std::size_t kChunk = 64 * 1024;
// Longer than any media type: a mimetype file beyond this holds none.
constexpr std::size_t kMaxMimetypeBytes = 256;
// Looked up inside the folder kManifestFolder names, which is opened first.
constexpr std::string_view kManifestName = "manifest.xml";

// Gives nothing when mimetype cannot be opened as a regular file, cannot be read, is longer than
// kMaxMimetypeBytes, or holds a media type that DocumentTypeOfMediaType does not map.
std::optional<DocumentType> TypeOfMimetype(int rootFd)
{
    platform::FileHandle file;
    std::uint64_t size = 0;
    if (platform::OpenRegularFileAt(rootFd, std::string(kMimetypePath), file, size) != 0)
        return std::nullopt;
    const std::optional<std::string> mediaType = ReadMimetype(file.Fd());
    return mediaType ? DocumentTypeOfMediaType(*mediaType) : std::nullopt;
}

// State the expat handlers share through the parser's user data. depth counts open elements:
// OnStart raises it and OnEnd lowers it, so the value is 1 inside the root element and 2 inside
// its children.
struct RootEntrySearch
{
    XML_Parser parser = nullptr;
    int depth = 0;
    std::string prefix; // the root element's, with its colon
    std::optional<std::string> mediaType;
};

// Only the root element and its direct children matter. The root element sets the prefix that
// every later name must carry, and a child file-entry whose full-path is "/" holds the answer.
// Stopping the parser once that entry is found ends the read loop in TypeOfManifest early.
void XMLCALL OnStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    RootEntrySearch& search = *static_cast<RootEntrySearch*>(data);
    try {
        if (++search.depth > kMaxOpenElements) {
            XML_StopParser(search.parser, XML_FALSE);
            return;
        }
        // The prefix is everything up to and including the first colon. "manifest:manifest" gives
        // "manifest:", and an unprefixed root gives "", so an unprefixed "file-entry" then
        // matches.
        if (search.depth == 1) {
            const char* colon = std::strchr(element, ':');
            search.prefix = colon == nullptr ? std::string() : std::string(element, colon + 1);
            return;
        }
        if (search.depth != 2 || element != search.prefix + "file-entry")
            return;
        const char* path = FindExpatAttribute(attributes, (search.prefix + "full-path").c_str());
        const char* type = FindExpatAttribute(attributes, (search.prefix + "media-type").c_str());
        // An entry needs both attributes. A "/" entry without a media-type is passed over, and the
        // search goes on to later entries.
        if (path != nullptr && type != nullptr && std::strcmp(path, "/") == 0) {
            search.mediaType = type;
            XML_StopParser(search.parser, XML_FALSE);
        }
    } catch (...) {
        // Building the prefixed names can throw. An exception must not unwind through expat's C
        // code, so the parse is stopped instead and the result stays empty.
        XML_StopParser(search.parser, XML_FALSE);
    }
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    --static_cast<RootEntrySearch*>(data)->depth;
}

std::optional<DocumentType> TypeOfManifest(int rootFd)
{
    platform::FileHandle folder;
    platform::FileHandle file;
    std::uint64_t size = 0;
    if (platform::OpenFolderAt(rootFd, std::string(kManifestFolder), folder) != 0 ||
        platform::OpenRegularFileAt(folder.Fd(), std::string(kManifestName), file, size) != 0)
        return std::nullopt;
    const ExpatParserPtr parser = MakeExpatParser();
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
    // A failed allocation of the parser or the buffer gives no type, and the caller falls back to
    // the input's name.
    if (!parser || !buffer)
        return std::nullopt;
    RootEntrySearch search;
    search.parser = parser.get();
    XML_SetUserData(parser.get(), &search);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    // The root entry comes before the first error or not at all: a cut manifest tells it too.
    for (std::uint64_t offset = 0; !search.mediaType;) {
        const std::int64_t got = platform::ReadAt(file.Fd(), buffer.get(), kChunk, offset);
        if (got <= 0)
            break;
        offset += static_cast<std::uint64_t>(got);
        // got is at most kChunk, so the cast to int keeps its value. A stop from a handler also
        // makes XML_Parse return an error, which ends the loop.
        if (XML_Parse(parser.get(), buffer.get(), static_cast<int>(got), XML_FALSE) != XML_STATUS_OK)
            break;
    }
    return search.mediaType ? DocumentTypeOfMediaType(*search.mediaType) : std::nullopt;
}

} // namespace

// The length is checked before anything is allocated. A short read gives nothing. Only trailing
// space, tab, CR and LF are dropped, so "…presentation\r\n" loses its last two bytes, while
// leading white space stays. An empty file gives an empty string rather than nothing.
std::optional<std::string> ReadMimetype(int fd)
{
    std::uint64_t length = 0;
    if (platform::FileLength(fd, length) != 0 || length > kMaxMimetypeBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (platform::ReadAt(fd, bytes.data(), bytes.size(), 0) != static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    while (!bytes.empty() &&
           (bytes.back() == ' ' || bytes.back() == '\t' || bytes.back() == '\r' || bytes.back() == '\n'))
        bytes.pop_back();
    return bytes;
}

// The mimetype is tried first, then the manifest, then byName. An exception from either lookup is
// swallowed and gives byName.
DocumentType SalvagedDocumentType(int rootFd, DocumentType byName)
{
    try {
        if (const std::optional<DocumentType> type = TypeOfMimetype(rootFd))
            return *type;
        if (const std::optional<DocumentType> type = TypeOfManifest(rootFd))
            return *type;
    } catch (...) {
    }
    return byName;
}
