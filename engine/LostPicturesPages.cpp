// The pictures of a lost presentation, each on a page of its own after the template's page.
#include "engine/LostPicturesPages.h"

#include "engine/ContentFallback.h"
#include "engine/ContentTemplate.h"
#include "engine/ExpatParser.h"
#include "engine/ExtractionOutput.h"
#include "engine/ManifestAddition.h"
#include "engine/ManifestWriter.h"
#include "engine/PackageParts.h"
#include "engine/PackageXmlScan.h"
#include "engine/PictureSize.h"
#include "engine/StylesPageSize.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"
#include "platform/FolderTree.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::string_view kThumbnailFolder = "Thumbnails";
constexpr std::string_view kThumbnailName = "thumbnail.png";
constexpr std::string_view kPicturesFolder = "Pictures";
// Top folders whose files are no pictures of the presentation: the package's
// own, the application's toolbar images, and the thumbnail (placed first).
constexpr std::array<std::string_view, 3> kSkippedFolders = {kManifestFolder, "Configurations2", kThumbnailFolder};
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr int kThumbnailNameAttempts = 1000;
constexpr std::size_t kNoOrder = std::numeric_limits<std::size_t>::max();
// The template's first part (its page or its paragraph): root, office:body,
// office:presentation (or office:text, office:drawing), then the part.
constexpr int kBodyDepth = 2;
constexpr int kPartDepth = 4;
// A text document's page when styles.xml is gone (A4), and the margins kept
// free around a picture on any text page.
constexpr double kTextPageWidthCm = 21;
constexpr double kTextPageHeightCm = 29.7;
constexpr double kTextMarginCm = 2;
constexpr double kLeastSideCm = 1;

struct Picture
{
    std::string path; // below the work folder, "/" between names
    std::optional<PictureExtent> extent;
    std::size_t order = kNoOrder; // its row in the entry table
};

// A regular file in folderFd, opened without following a link; invalid otherwise.
platform::FileHandle OpenRegularAt(int folderFd, const std::string& name, std::uint64_t& size)
{
    platform::FileHandle file;
    if (platform::OpenRegularFileAt(folderFd, name, file, size) != 0)
        return platform::FileHandle();
    return file;
}

// Whether the body was lost: content.xml is the template, or is not well-formed
// (the package fallback will put the template in its place).
bool BodyWasLost(int rootFd, DocumentKind kind)
{
    std::uint64_t size = 0;
    platform::FileHandle content = OpenRegularAt(rootFd, std::string(kContentPath), size);
    if (!content.Valid())
        return false;
    const std::string_view shape = ContentTemplate(kind);
    if (size == shape.size()) {
        std::string bytes(shape.size(), '\0');
        if (platform::ReadAt(content.Fd(), bytes.data(), bytes.size(), 0) == static_cast<std::int64_t>(bytes.size()) &&
            bytes == shape)
            return true;
    }
    return !SurveyContent(content.Fd()).wellFormed;
}

// What the surviving styles.xml gives: the slides' page and the pictures it shows.
struct SurvivingStyles
{
    SlidePage page = TemplateSlidePage();
    std::unordered_set<std::string> shown;
};

SurvivingStyles ReadStyles(const std::filesystem::path& workFolder, int rootFd, DocumentKind kind)
{
    SurvivingStyles styles;
    if (kind == DocumentKind::Text)
        styles.page = SlidePage{kTextPageWidthCm, kTextPageHeightCm, std::string(kTemplateMasterName)};
    std::uint64_t size = 0;
    platform::FileHandle file = OpenRegularAt(rootFd, std::string(kStylesPath), size);
    if (!file.Valid())
        return styles;
    if (std::optional<SlidePage> page = ReadSlidePage(file.Fd()))
        styles.page = std::move(*page);
    XmlPartScan scan = ScanXmlPart(workFolder / kStylesPath, true);
    if (scan.verdict == XmlVerdict::WellFormed) {
        for (const std::string* path : scan.references.InOrder())
            styles.shown.insert(*path);
    }
    return styles;
}

// Whether a reference can name the file as it stands: valid UTF-8 that XML can
// carry, and read back by the package's own rules as the same path.
bool ReferenceCanName(std::string_view relative)
{
    if (NameAsUtf8(relative) != relative || !XmlCanCarry(relative))
        return false;
    const std::optional<std::string> path = PackagePathOfReference(relative);
    return path && *path == relative;
}

bool IsSkippedTopFolder(std::string_view relative)
{
    return std::find(kSkippedFolders.begin(), kSkippedFolders.end(), relative) != kSkippedFolders.end();
}

bool IsOwnTopFile(std::string_view relative)
{
    return relative == kMimetypePath || std::find(kXmlParts.begin(), kXmlParts.end(), relative) != kXmlParts.end();
}

// A picture that a file holds: not empty, and with a picture's signature or,
// its header damaged, a picture's extension.
std::optional<Picture> PictureAt(int folderFd, const std::string& name, std::string_view relative)
{
    std::uint64_t size = 0;
    const platform::FileHandle file = OpenRegularAt(folderFd, name, size);
    if (!file.Valid() || size == 0)
        return std::nullopt;
    const PictureHeader header = ReadPictureHeader(file.Fd());
    if (header.format == PictureFormat::None && !HasPictureExtension(name))
        return std::nullopt;
    return Picture{std::string(relative), header.extent};
}

// Every picture of the tree that no surviving part shows, in the container's order.
std::vector<Picture> GatherPictures(const std::filesystem::path& workFolder, const SurvivingStyles& styles,
                                    std::size_t rows, const EntryNameAt& nameAt)
{
    std::vector<Picture> pictures;
    (void)platform::WalkFolderTree(workFolder, [&](const platform::TreeEntry& entry) {
        const bool top = entry.relative.find('/') == std::string_view::npos;
        if (entry.kind == platform::PathKind::Folder)
            return top && IsSkippedTopFolder(entry.relative) ? platform::TreeVisit::SkipFolder
                                                             : platform::TreeVisit::Continue;
        if (entry.kind != platform::PathKind::File || (top && IsOwnTopFile(entry.relative)) ||
            styles.shown.contains(std::string(entry.relative)) || !ReferenceCanName(entry.relative))
            return platform::TreeVisit::Continue;
        if (std::optional<Picture> picture = PictureAt(entry.folderFd, std::string(entry.name), entry.relative))
            pictures.push_back(std::move(*picture));
        return platform::TreeVisit::Continue;
    });
    std::unordered_map<std::string_view, Picture*> byPath;
    for (Picture& picture : pictures)
        byPath.emplace(picture.path, &picture);
    for (std::size_t row = 0; row < rows && !byPath.empty(); ++row) {
        const EntryPath path = SplitEntryName(nameAt(row));
        std::string relative;
        for (const std::string& folder : path.folders)
            relative += folder + "/";
        relative += path.file;
        if (const auto found = byPath.find(relative); found != byPath.end()) {
            found->second->order = row;
            byPath.erase(found);
        }
    }
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
        return a.order != b.order ? a.order < b.order : a.path < b.path;
    });
    return pictures;
}

// A name below Pictures/ that nothing has and no surviving part refers to.
std::optional<std::string> FreeThumbnailName(int picturesFd, const SurvivingStyles& styles)
{
    const std::string_view stem = kThumbnailName.substr(0, kThumbnailName.rfind('.'));
    const std::string_view extension = kThumbnailName.substr(stem.size());
    for (int attempt = 1; attempt <= kThumbnailNameAttempts; ++attempt) {
        std::string name(attempt == 1 ? kThumbnailName
                                      : std::string(stem) + "-" + std::to_string(attempt) + std::string(extension));
        if (!styles.shown.contains(std::string(kPicturesFolder) + "/" + name) && platform::MissingAt(picturesFd, name))
            return name;
    }
    return std::nullopt;
}

bool CopyFileData(int from, int to)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyChunk]);
    if (!buffer)
        return false;
    for (std::uint64_t offset = 0;;) {
        const std::int64_t got = platform::ReadAt(from, buffer.get(), kCopyChunk, offset);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (platform::WriteAll(to, buffer.get(), static_cast<std::size_t>(got)) != 0)
            return false;
        offset += static_cast<std::uint64_t>(got);
    }
}

// The thumbnail, the first slide as it looked, copied below Pictures/ under a
// free name, and listed in a salvaged manifest that stays.
std::optional<Picture> CopyThumbnail(const std::filesystem::path& workFolder, int rootFd, const SurvivingStyles& styles)
{
    platform::FileHandle thumbnails;
    (void)platform::OpenFolderAt(rootFd, std::string(kThumbnailFolder), thumbnails);
    if (!thumbnails.Valid())
        return std::nullopt;
    const std::string thumbnailName(kThumbnailName);
    std::optional<Picture> thumbnail = PictureAt(thumbnails.Fd(), thumbnailName, thumbnailName);
    if (!thumbnail)
        return std::nullopt;
    std::uint64_t size = 0;
    const platform::FileHandle source = OpenRegularAt(thumbnails.Fd(), thumbnailName, size);
    platform::FileHandle pictures;
    if (!source.Valid() || OpenEntryFolder(rootFd, {std::string(kPicturesFolder)}, pictures) != 0)
        return std::nullopt;
    const std::optional<std::string> name = FreeThumbnailName(pictures.Fd(), styles);
    if (!name)
        return std::nullopt;
    PartialOutput copy;
    if (copy.Create(pictures.Fd(), (workFolder / kPicturesFolder).native()) != 0 ||
        !CopyFileData(source.Fd(), copy.Fd()) || copy.Commit(*name) != 0)
        return std::nullopt;
    thumbnail->path = std::string(kPicturesFolder) + "/" + *name;
    if (AddManifestEntry(workFolder, rootFd, thumbnail->path, MediaTypeOf(thumbnail->path)) ==
        ManifestAddition::Failed) {
        // A file the manifest does not list makes the package refused.
        (void)platform::RemoveFileAt(pictures.Fd(), *name);
        return std::nullopt;
    }
    return thumbnail;
}

// Where the template's first part ends, found by expat.
struct PartEndSearch
{
    XML_Parser parser = nullptr;
    int depth = 0;
    bool inBody = false;
    std::size_t end = 0;
};

void XMLCALL OnPartSearchStart(void* data, const XML_Char* element, const XML_Char**)
{
    PartEndSearch& search = *static_cast<PartEndSearch*>(data);
    if (++search.depth == kBodyDepth)
        search.inBody = std::strcmp(element, "office:body") == 0;
}

void XMLCALL OnPartSearchEnd(void* data, const XML_Char*)
{
    PartEndSearch& search = *static_cast<PartEndSearch*>(data);
    // The templates' parts have end tags of their own, so the end event has bytes.
    if (search.depth-- == kPartDepth && search.inBody && search.end == 0)
        search.end =
            static_cast<std::size_t>(XML_GetCurrentByteIndex(search.parser) + XML_GetCurrentByteCount(search.parser));
}

std::size_t TemplatePartEnd(std::string_view content)
{
    const ExpatParserPtr parser = MakeExpatParser();
    if (!parser)
        return 0;
    PartEndSearch search;
    search.parser = parser.get();
    XML_SetUserData(parser.get(), &search);
    XML_SetElementHandler(parser.get(), OnPartSearchStart, OnPartSearchEnd);
    if (XML_Parse(parser.get(), content.data(), static_cast<int>(content.size()), XML_TRUE) != XML_STATUS_OK)
        return 0;
    return search.end;
}

// A length of the page, never negative (a rounding error must not write "-0.000cm").
std::string Centimetres(double value)
{
    value = std::max(value, 0.0);
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return std::string(text, result.ptr) + "cm";
}

// A page holding the picture alone, centred and scaled to fit with its aspect ratio.
std::string PageOf(const Picture& picture, std::size_t number, const SlidePage& page, std::string_view master)
{
    double width = page.widthCm;
    double height = page.heightCm;
    if (picture.extent) {
        const double scale = std::min(page.widthCm / picture.extent->width, page.heightCm / picture.extent->height);
        width = picture.extent->width * scale;
        height = picture.extent->height * scale;
    }
    return "<draw:page draw:name=\"page" + std::to_string(number) + "\" draw:style-name=\"dp1\" " +
           "draw:master-page-name=\"" + std::string(master) + "\"><draw:frame draw:layer=\"layout\" svg:width=\"" +
           Centimetres(width) + "\" svg:height=\"" + Centimetres(height) + "\" svg:x=\"" +
           Centimetres((page.widthCm - width) / 2) + "\" svg:y=\"" + Centimetres((page.heightCm - height) / 2) +
           "\"><draw:image xlink:href=\"" + EscapedPath(picture.path).value_or(std::string()) +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></draw:page>";
}

// A paragraph holding the picture alone, as a character, scaled to fit the
// page inside its margins with its aspect ratio.
std::string ParagraphOf(const Picture& picture, std::size_t number, const SlidePage& page)
{
    double width = std::max(page.widthCm - 2 * kTextMarginCm, kLeastSideCm);
    double height = std::max(page.heightCm - 2 * kTextMarginCm, kLeastSideCm);
    if (picture.extent) {
        const double scale = std::min(width / picture.extent->width, height / picture.extent->height);
        width = picture.extent->width * scale;
        height = picture.extent->height * scale;
    }
    return "<text:p><draw:frame draw:name=\"Picture " + std::to_string(number) +
           "\" text:anchor-type=\"as-char\" svg:width=\"" + Centimetres(width) + "\" svg:height=\"" +
           Centimetres(height) + "\" draw:z-index=\"0\"><draw:image xlink:href=\"" +
           EscapedPath(picture.path).value_or(std::string()) +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>";
}

// The kind's template with one part per picture after its own (a page, or a
// paragraph of a text document); renamed to content.xml only when it parses
// with every part.
bool WriteContent(const std::filesystem::path& workFolder, int rootFd, DocumentKind kind, const SlidePage& page,
                  const std::vector<Picture>& pictures)
{
    const std::string_view shape = ContentTemplate(kind);
    const std::size_t insertAt = TemplatePartEnd(shape);
    const std::optional<std::string> master = EscapedPath(page.masterName);
    PartialOutput output;
    if (insertAt == 0 || !master || output.Create(rootFd, workFolder.native()) != 0)
        return false;
    std::string pending(shape.substr(0, insertAt));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        pending += kind == DocumentKind::Text ? ParagraphOf(pictures[i], i + 1, page)
                                              : PageOf(pictures[i], i + 2, page, *master);
        if (pending.size() >= kFlushBytes) {
            if (platform::WriteAll(output.Fd(), pending.data(), pending.size()) != 0)
                return false;
            pending.clear();
        }
    }
    pending += shape.substr(insertAt);
    if (platform::WriteAll(output.Fd(), pending.data(), pending.size()) != 0)
        return false;
    const ContentSurvey written = SurveyContent(output.Fd());
    if (!written.wellFormed || !written.hasBody || written.units != pictures.size() + 1)
        return false;
    return output.Commit(kContentPath) == 0;
}

std::size_t Place(const std::filesystem::path& workFolder, DocumentKind kind, std::size_t rows,
                  const EntryNameAt& nameAt)
{
    // A sheet has no place a picture could stand alone in.
    if (kind == DocumentKind::Spreadsheet)
        return 0;
    platform::FileHandle root;
    (void)platform::OpenFolder(workFolder, root);
    if (!root.Valid() || !BodyWasLost(root.Fd(), kind))
        return 0;
    const SurvivingStyles styles = ReadStyles(workFolder, root.Fd(), kind);
    std::vector<Picture> pictures = GatherPictures(workFolder, styles, rows, nameAt);
    if (std::optional<Picture> thumbnail = CopyThumbnail(workFolder, root.Fd(), styles))
        pictures.insert(pictures.begin(), std::move(*thumbnail));
    if (pictures.empty() || !WriteContent(workFolder, root.Fd(), kind, styles.page, pictures))
        return 0;
    return pictures.size();
}

} // namespace

std::size_t PlaceLostPictures(const std::filesystem::path& workFolder, DocumentKind kind, std::size_t rows,
                              const EntryNameAt& nameAt)
{
    try {
        return Place(workFolder, kind, rows, nameAt);
    } catch (...) {
        return 0;
    }
}
