// One more file entry in a salvaged manifest, its other bytes untouched.
#include "engine/ManifestAddition.h"

#include "engine/ExpatParser.h"
#include "engine/ExtractionOutput.h"
#include "engine/ManifestWriter.h"
#include "engine/PackageParts.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A manifest lists at most 65535 entries of at most a few hundred bytes each.
constexpr std::uint64_t kMaxManifestBytes = 64 << 20;

// The state the expat callbacks share through the parser's user data; depth counts the elements
// open at the moment, so the root is at depth 1 and its children at depth 2.
struct ManifestSearch
{
    XML_Parser parser = nullptr;
    std::string_view path; // the entry looked for
    int depth = 0;
    std::string rootName;
    // Stays -1 when the root never ends with bytes of its own, as in an empty root element, and
    // AddManifestEntry then returns Failed.
    std::int64_t rootEnd = -1; // where the root's end tag begins
    bool listed = false;
    bool utf8 = true;
    bool failed = false;
};

// Encoding names are matched ignoring ASCII case, so "utf-8" counts as "UTF-8".
bool EqualsAsciiCaseless(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Called for an XML declaration; encoding is null when the declaration names none, which keeps
// utf8 true, while a name such as "ISO-8859-1" clears it.
void XMLCALL OnDeclaration(void* data, const XML_Char*, const XML_Char* encoding, int)
{
    ManifestSearch& search = *static_cast<ManifestSearch*>(data);
    if (encoding != nullptr && !EqualsAsciiCaseless(encoding, "UTF-8"))
        search.utf8 = false;
}

// The prefix of a name, with its colon; empty when it has none.
std::string_view PrefixOf(std::string_view name)
{
    // For example "manifest:manifest" gives "manifest:", and a root with no colon gives an empty
    // prefix, which AddManifestEntry later turns into Failed.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

void XMLCALL OnStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    ManifestSearch& search = *static_cast<ManifestSearch*>(data);
    try {
        // Too deep to be a manifest: taken for a malformed one, which the
        // package fallback writes anew.
        if (search.depth == kMaxOpenElements) {
            XML_StopParser(search.parser, XML_FALSE);
            return;
        }
        // The depth is raised before the test, so the first element seen becomes the root.
        if (++search.depth == 1)
            search.rootName = element;
        if (search.depth != 2)
            return;
        // Names are matched as written, with the root's prefix: under a root "m:manifest", only
        // "m:file-entry" with an "m:full-path" attribute counts.
        const std::string prefix(PrefixOf(search.rootName));
        if (element != prefix + "file-entry")
            return;
        const std::string fullPath = prefix + "full-path";
        // Expat passes attributes as name, value pairs ending with a null name.
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            // The value must equal path byte for byte.
            if (a[0] == fullPath && a[1] == search.path)
                search.listed = true;
        }
    } catch (...) {
        // No exception may leave a callback through expat; failed makes AddManifestEntry answer
        // Failed rather than NotNeeded.
        search.failed = true;
        XML_StopParser(search.parser, XML_FALSE);
    }
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    ManifestSearch& search = *static_cast<ManifestSearch*>(data);
    // An empty root element's end comes with no bytes of its own: nothing to insert before.
    if (search.depth-- == 1 && XML_GetCurrentByteCount(search.parser) > 0)
        search.rootEnd = XML_GetCurrentByteIndex(search.parser);
}

// The whole regular file name in folderFd, or nothing.
std::optional<std::string> ReadSmallFile(int folderFd, const char* name, bool& missing)
{
    // missing is true only for ENOENT; any other error, and a file over kMaxManifestBytes, gives
    // nothing with missing false, which the caller reports as Failed.
    platform::FileHandle file;
    std::uint64_t size = 0;
    const int rc = platform::OpenRegularFileAt(folderFd, name, file, size);
    missing = rc == ENOENT;
    if (rc != 0 || size > kMaxManifestBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A short read gives nothing rather than a part of the file.
    if (platform::ReadAt(file.Fd(), bytes.data(), bytes.size(), 0) != static_cast<std::int64_t>(bytes.size()))
        return std::nullopt;
    return bytes;
}

// The entry is written as UTF-8 bytes, so a file starting with either UTF-16 byte order mark is
// left alone.
bool StartsWithUtf16Mark(std::string_view bytes)
{
    return bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE");
}

} // namespace

ManifestAddition AddManifestEntry(const std::filesystem::path& workFolder, int rootFd, std::string_view path,
                                  std::string_view mediaType)
{
    platform::FileHandle folder;
    // No META-INF folder means there is no manifest to extend.
    if (const int rc = platform::OpenFolderAt(rootFd, "META-INF", folder))
        return rc == ENOENT ? ManifestAddition::NotNeeded : ManifestAddition::Failed;
    bool missing = false;
    const std::optional<std::string> bytes = ReadSmallFile(folder.Fd(), "manifest.xml", missing);
    if (!bytes)
        return missing ? ManifestAddition::NotNeeded : ManifestAddition::Failed;

    const ExpatParserPtr parser = MakeExpatParser();
    if (!parser)
        return ManifestAddition::Failed;
    ManifestSearch search;
    search.parser = parser.get();
    search.path = path;
    XML_SetUserData(parser.get(), &search);
    XML_SetXmlDeclHandler(parser.get(), OnDeclaration);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    // The whole file is parsed in one final call. A document that is not well-formed, or one
    // stopped for its depth, gives NotNeeded; only a callback failure gives Failed.
    if (XML_Parse(parser.get(), bytes->data(), static_cast<int>(bytes->size()), XML_TRUE) != XML_STATUS_OK)
        return search.failed ? ManifestAddition::Failed : ManifestAddition::NotNeeded;
    // An entry already present needs no write.
    if (search.listed)
        return ManifestAddition::Added;
    const std::string_view prefix = PrefixOf(search.rootName);
    const std::optional<std::string> escapedPath = EscapedPath(path);
    if (!search.utf8 || StartsWithUtf16Mark(*bytes) || search.rootEnd < 0 || prefix.empty() || !escapedPath)
        return ManifestAddition::Failed;

    // One space before, a line end after: "…\n</manifest:manifest>" becomes "…\n
    // <manifest:file-entry …/>\n</manifest:manifest>".
    std::string entry = " <" + std::string(prefix) + "file-entry " + std::string(prefix) + "full-path=\"" +
                        *escapedPath + "\" " + std::string(prefix) + "media-type=\"" + std::string(mediaType) +
                        "\"/>\n";
    const std::size_t at = static_cast<std::size_t>(search.rootEnd);
    PartialOutput output;
    // The temporary file gets the bytes before the root's end tag, the entry, then the rest, and
    // Commit renames it to manifest.xml; any failed step leaves the old manifest and returns
    // Failed.
    if (output.Create(folder.Fd(), (workFolder / "META-INF").native()) != 0 ||
        platform::WriteAll(output.Fd(), bytes->data(), at) != 0 ||
        platform::WriteAll(output.Fd(), entry.data(), entry.size()) != 0 ||
        platform::WriteAll(output.Fd(), bytes->data() + at, bytes->size() - at) != 0 ||
        output.Commit("manifest.xml") != 0)
        return ManifestAddition::Failed;
    return ManifestAddition::Added;
}
