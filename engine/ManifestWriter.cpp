// The rebuilt manifest: which files it lists and its exact bytes.
#include "engine/ManifestWriter.h"

#include "engine/PackageParts.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// These pieces fix the manifest's byte form: manifest prefix, double quotes, one entry per line.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kRootOpen =
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"";
constexpr std::string_view kRootClose = "</manifest:manifest>";
constexpr std::string_view kEntryOpen = " <manifest:file-entry manifest:full-path=\"";
constexpr std::string_view kVersionOpen = " manifest:version=\"";
constexpr std::string_view kMediaTypeOpen = " manifest:media-type=\"";
constexpr std::string_view kOctetStream = "application/octet-stream";

// Extensions not listed here, and names without a dot, get kOctetStream.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kMediaTypes = {{
    {"xml", "text/xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"rdf", "application/rdf+xml"},
}};

// The four-iterator std::equal also requires equal lengths.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Numbers past this need no exact value to be compared with 1 and 2.
unsigned SaturatedValue(std::string_view digits)
{
    // Capping at 1000 at each step keeps value * 10 + 9 at most 10009, so long digit strings
    // cannot overflow: "99999" gives 1000.
    unsigned value = 0;
    for (char c : digits)
        value = std::min(value * 10 + static_cast<unsigned>(c - '0'), 1000u);
    return value;
}

bool AllDigits(std::string_view text)
{
    // Empty text is rejected, so "1." and ".2" are not versions.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    // C0 and C1 lead bytes, bytes from F5 up and a continuation byte 80 to BF in the lead position
    // all leave length 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs a second byte from A0 and F0 one from 90, ruling out overlong forms; F4 stops
        // at 8F so nothing passes U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The length is checked against the text's size before any following byte is read.
    if (length == 0 || i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

std::optional<std::string> EscapedPath(std::string_view path)
{
    // Text XML cannot carry is refused before any escaping.
    if (!XmlCanCarry(path))
        return std::nullopt;
    std::string escaped;
    for (char c : path) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        // TAB, LF and CR go in as character references, since an attribute value's normalization
        // would turn them into spaces. The apostrophe stays, as values are quoted with double
        // quotes.
        case '\t': escaped += "&#9;"; break;
        case '\n': escaped += "&#10;"; break;
        case '\r': escaped += "&#13;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

namespace {

void AppendVersion(std::string& out, std::string_view version)
{
    if (version.empty())
        return;
    out += kVersionOpen;
    out += version;
    out += '"';
}

// Closes the entry as an empty element and ends its line.
void AppendMediaType(std::string& out, std::string_view mediaType)
{
    out += kMediaTypeOpen;
    out += mediaType;
    out += "\"/>\n";
}

} // namespace

// "1.2", "1.10", "01.2" and "2.0" pass; "1.1", "1", "1.2.3" (minor "2.3" is not all digits) and
// "a.2" fail.
bool IsManifestVersion(std::string_view version)
{
    const std::size_t dot = version.find('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view major = version.substr(0, dot);
    const std::string_view minor = version.substr(dot + 1);
    if (!AllDigits(major) || !AllDigits(minor))
        return false;
    const unsigned majorValue = SaturatedValue(major);
    return majorValue > 1 || (majorValue == 1 && SaturatedValue(minor) >= 2);
}

std::string NameAsUtf8(std::string_view name)
{
    bool valid = true;
    // A first pass checks the whole name; a single bad sequence makes every byte be reread as ISO
    // 8859-1.
    for (std::size_t i = 0; i < name.size() && valid;) {
        const std::size_t length = Utf8SequenceLength(name, i);
        valid = length != 0;
        i += length;
    }
    if (valid)
        return std::string(name);
    std::string utf8;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // A byte from 0x80 up becomes two bytes: 0xE9 gives C3 A9.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

bool XmlCanCarry(std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // NUL and the other C0 controls are refused; TAB, LF and CR pass.
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return false;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (byte == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

std::vector<std::string> ListManifestFiles(const std::filesystem::path& workFolder)
{
    std::vector<std::string> files;
    // One folder open at a time, whatever the depth; a folder that cannot be read is left out.
    (void)platform::WalkFolderTree(workFolder, [&](const platform::TreeEntry& entry) {
        // The folder at kManifestFolder is not entered, and the file at kMimetypePath is not
        // listed.
        if (entry.kind == platform::PathKind::Folder)
            return entry.relative == kManifestFolder ? platform::TreeVisit::SkipFolder : platform::TreeVisit::Continue;
        if (entry.kind == platform::PathKind::File && entry.relative != kMimetypePath)
            files.push_back(NameAsUtf8(entry.relative));
        return platform::TreeVisit::Continue;
    });
    // std::string compares bytes as unsigned char, and a prefix first.
    std::sort(files.begin(), files.end());
    // A Latin-1 name and a placeholder in UTF-8 can read alike; a path is listed once.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

std::string BuildManifest(std::string_view version, std::string_view rootMediaType,
                          const std::vector<std::string>& files)
{
    // Sized up front: a listing of many files never holds two growing copies.
    std::size_t size = 512;
    // Per file: the fixed entry pieces, 32 bytes for the media type and closing text, and the
    // path; escaping can run past this, which only costs a reallocation.
    for (const std::string& file : files)
        size += kEntryOpen.size() + kMediaTypeOpen.size() + 32 + file.size();
    std::string out;
    out.reserve(size);
    out += kDeclaration;
    out += '\n';
    out += kRootOpen;
    AppendVersion(out, version);
    out += ">\n";
    // The root entry "/" comes first, carrying the version when there is one.
    out += kEntryOpen;
    out += "/\"";
    AppendVersion(out, version);
    AppendMediaType(out, rootMediaType);
    for (const std::string& file : files) {
        const std::optional<std::string> escaped = EscapedPath(file);
        // Such a file is left out, so the manifest can list fewer files than given.
        if (!escaped)
            continue;
        out += kEntryOpen;
        out += *escaped;
        out += '"';
        AppendMediaType(out, MediaTypeOf(file));
    }
    // The root closes with no line end after it.
    out += kRootClose;
    return out;
}

std::string_view MediaTypeOf(std::string_view path)
{
    // With no '/' rfind gives npos, and npos + 1 is 0, so the whole path is the name.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return kOctetStream;
    // Only the text after the last dot counts: "Pictures/a.PNG" gives "image/png", "a.tar.gz" and
    // "a." give kOctetStream, and ".png" gives "image/png".
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, mediaType] : kMediaTypes) {
        if (EqualsIgnoringAsciiCase(extension, known))
            return mediaType;
    }
    return kOctetStream;
}
