// The package fallback: refused names, XML parts, mimetype, placeholders, manifest, in that order.
#include "engine/PackageFallback.h"

#include "engine/ContentTemplate.h"
#include "engine/DocumentType.h"
#include "engine/ManifestWriter.h"
#include "engine/PackageParts.h"
#include "engine/PackageXmlScan.h"
#include "engine/SalvagedType.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"
#include "platform/FolderTree.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using platform::PathKind;

std::vector<std::string_view> Components(std::string_view relative)
{
    std::vector<std::string_view> components;
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        components.push_back(relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            return components;
        start = slash + 1;
    }
}

enum class Walk
{
    Look,
    Make,
};

// The folder that holds the last component, reached without following a link;
// nothing when a folder on the way is not a folder (or, when looking, is missing).
std::optional<std::filesystem::path> ParentFolder(const std::filesystem::path& root,
                                                  const std::vector<std::string_view>& components, Walk walk)
{
    std::filesystem::path folder = root;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        folder /= components[i];
        if (walk == Walk::Make) {
            // CreateFolder gives EEXIST only for a folder, never for a file or a link.
            const int rc = platform::CreateFolder(folder);
            if (rc != 0 && rc != EEXIST)
                return std::nullopt;
        } else if (platform::KindOf(folder) != PathKind::Folder) {
            return std::nullopt;
        }
    }
    return folder;
}

// What a relative path is; a link or file where a folder should be makes it Missing.
PathKind KindInTree(const std::filesystem::path& root, std::string_view relative)
{
    const std::vector<std::string_view> components = Components(relative);
    const std::optional<std::filesystem::path> folder = ParentFolder(root, components, Walk::Look);
    return folder ? platform::KindOf(*folder / components.back()) : PathKind::Missing;
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes)
{
    platform::FileHandle file;
    if (platform::CreateForWrite(path, file) != 0)
        return false;
    if (platform::WriteAll(file.Fd(), bytes.data(), bytes.size()) != 0)
        return false;
    return file.Close() == 0;
}

// A file below META-INF/ that is none of its known files.
bool IsStrayManifestFolderFile(std::string_view relative)
{
    return relative.starts_with(std::string(kManifestFolder) + "/") &&
           std::find(kManifestFolderFiles.begin(), kManifestFolderFiles.end(), relative) == kManifestFolderFiles.end();
}

// Removes the files whose names make office applications refuse the whole
// package: a stray file in META-INF/, and a path XML 1.0 cannot carry (a damaged
// byte in a name, or the next header's signature swallowed into it), which no
// manifest could list. One folder is open at a time, whatever the depth.
bool RemoveRefusedNames(const std::filesystem::path& workFolder, PackageFallbackReport& report)
{
    bool done = true;
    const int rc = platform::WalkFolderTree(workFolder, [&](const platform::TreeEntry& entry) {
        if (entry.kind == PathKind::File &&
            (IsStrayManifestFolderFile(entry.relative) || !XmlCanCarry(NameAsUtf8(entry.relative)))) {
            if (platform::RemoveFileAt(entry.folderFd, std::string(entry.name)) != 0)
                done = false;
            else
                report.removedRefusedNames.emplace_back(entry.relative);
        }
        return platform::TreeVisit::Continue;
    });
    return rc == 0 && done;
}

// A folder where a package file belongs (a hostile name like mimetype/x made it)
// is damage: its tree goes, links below it are removed and never followed.
bool RemoveFolderInPlace(const std::filesystem::path& path)
{
    return platform::RemoveTree(path) == 0;
}

// The scans of content.xml and styles.xml as they stand after step 1; a part
// that is not there or was removed has none.
struct FinalParts
{
    std::optional<XmlPartScan> content;
    std::optional<XmlPartScan> styles;
};

// Writes the kind's template as content.xml; its version and references are the final ones.
bool WriteContentTemplate(const std::filesystem::path& path, DocumentKind kind, FinalParts& final)
{
    if (!WriteWholeFile(path, ContentTemplate(kind)))
        return false;
    XmlPartScan scan = ScanXmlPart(path, true);
    if (scan.verdict != XmlVerdict::WellFormed)
        return false;
    final.content = std::move(scan);
    return true;
}

// Checks one XML part. A folder in its place is removed and counts as a lost
// part. False when it could not be judged or mended.
bool CheckXmlPart(const std::filesystem::path& workFolder, std::string_view part, DocumentKind documentKind,
                  FinalParts& final, PackageFallbackReport& report)
{
    const PathKind kind = KindInTree(workFolder, part);
    if (kind != PathKind::File && kind != PathKind::Folder)
        return true;
    const std::filesystem::path path = workFolder / part;
    const bool isContent = part == kContentPath;
    const bool isStyles = part == kStylesPath;
    if (kind == PathKind::Folder) {
        if (!RemoveFolderInPlace(path))
            return false;
        report.removedMalformedParts.emplace_back(part);
        // The manifest is rebuilt in the last step; another part is simply gone.
        return !isContent || WriteContentTemplate(path, documentKind, final);
    }
    XmlPartScan scan = ScanXmlPart(path, isContent || isStyles);
    if (scan.verdict == XmlVerdict::Failed)
        return false;
    if (scan.verdict == XmlVerdict::Malformed) {
        report.removedMalformedParts.emplace_back(part);
        return isContent ? WriteContentTemplate(path, documentKind, final) : platform::RemoveFile(path) == 0;
    }
    if (isContent)
        final.content = std::move(scan);
    else if (isStyles)
        final.styles = std::move(scan);
    return true;
}

// The mimetype file's media type when it holds one the standard defines for a
// package (white space after it aside), else nothing.
std::optional<std::string> OpenDocumentMediaTypeIn(const std::filesystem::path& path)
{
    platform::FileHandle file;
    if (platform::OpenForRead(path, file) != 0)
        return std::nullopt;
    std::optional<std::string> mediaType = ReadMimetype(file.Fd());
    if (!mediaType || !IsOpenDocumentMediaType(*mediaType))
        return std::nullopt;
    return mediaType;
}

// An OpenDocument media type is kept (the type's, or another package's, such
// as a formula's); anything else, garbled or missing, becomes the type's. A
// folder named mimetype is removed first; a link named so blocks the write.
// The media type the file holds after, or nothing when it could not be written.
std::optional<std::string> EnsureMimetype(const std::filesystem::path& workFolder, DocumentType type)
{
    const std::filesystem::path path = workFolder / kMimetypePath;
    const PathKind kind = platform::KindOf(path);
    if (kind == PathKind::File) {
        if (std::optional<std::string> kept = OpenDocumentMediaTypeIn(path))
            return kept;
    }
    if (kind == PathKind::Other)
        return std::nullopt;
    if (kind == PathKind::Folder && !RemoveFolderInPlace(path))
        return std::nullopt;
    const std::string_view mediaType = DocumentMediaType(type);
    if (!WriteWholeFile(path, mediaType))
        return std::nullopt;
    return std::string(mediaType);
}

// Makes the missing folders of a path and an empty file at its end. Folders made
// stay when the file cannot be made; any failure is silently given up.
bool MakePlaceholder(const std::filesystem::path& workFolder, std::string_view relative)
{
    const std::vector<std::string_view> components = Components(relative);
    const std::optional<std::filesystem::path> folder = ParentFolder(workFolder, components, Walk::Make);
    platform::FileHandle file;
    return folder && platform::CreateForWrite(*folder / components.back(), file) == 0 && file.Close() == 0;
}

void MakePlaceholders(const std::filesystem::path& workFolder, FinalParts& final, PackageFallbackReport& report)
{
    PackageReferences references;
    if (final.content)
        references = std::move(final.content->references);
    if (final.styles) {
        for (const std::string* path : final.styles->references.InOrder())
            (void)references.Add(*path);
    }
    for (const std::string* path : references.InOrder()) {
        const PathKind kind = KindInTree(workFolder, *path);
        if (kind != PathKind::File && kind != PathKind::Folder && MakePlaceholder(workFolder, *path))
            report.placeholders.push_back(*path);
    }
}

// content.xml's version, else styles.xml's; written only when 1.2 or later.
std::string_view ManifestVersion(const FinalParts& final)
{
    std::string_view version;
    if (final.content && final.content->version)
        version = *final.content->version;
    else if (final.styles && final.styles->version)
        version = *final.styles->version;
    return IsManifestVersion(version) ? version : std::string_view();
}

// A file named META-INF, or a folder named manifest.xml in it, is removed first;
// a link in either place blocks the write.
bool EnsureManifest(const std::filesystem::path& workFolder, std::string_view version, std::string_view mediaType)
{
    if (KindInTree(workFolder, kManifestPath) == PathKind::File)
        return true;
    const std::filesystem::path folder = workFolder / kManifestFolder;
    if (platform::KindOf(folder) == PathKind::File && platform::RemoveFile(folder) != 0)
        return false;
    const int rc = platform::CreateFolder(folder);
    if (rc != 0 && rc != EEXIST)
        return false;
    const std::filesystem::path path = workFolder / kManifestPath;
    const PathKind kind = platform::KindOf(path);
    if (kind == PathKind::Folder && !RemoveFolderInPlace(path))
        return false;
    if (kind == PathKind::Other)
        return false;
    return WriteWholeFile(path, BuildManifest(version, mediaType, ListManifestFiles(workFolder)));
}

bool RunFallback(const std::filesystem::path& workFolder, DocumentType type, PackageFallbackReport& report)
{
    bool done = RemoveRefusedNames(workFolder, report);
    FinalParts final;
    for (std::string_view part : kXmlParts) {
        if (!CheckXmlPart(workFolder, part, type.kind, final, report))
            done = false;
    }
    const std::optional<std::string> mediaType = EnsureMimetype(workFolder, type);
    if (!mediaType)
        done = false;
    MakePlaceholders(workFolder, final, report);
    // The manifest's root entry says what mimetype says.
    return EnsureManifest(workFolder, ManifestVersion(final), mediaType ? *mediaType : DocumentMediaType(type)) && done;
}

} // namespace

bool EnsurePackageFiles(const std::filesystem::path& workFolder, DocumentType type, PackageFallbackReport* report)
{
    PackageFallbackReport ignored;
    PackageFallbackReport& told = report != nullptr ? *report : ignored;
    try {
        if (platform::KindOf(workFolder) != PathKind::Folder) {
            told.error = ENOTDIR;
            return false;
        }
        errno = 0;
        if (RunFallback(workFolder, type, told))
            return true;
        // The change that failed left its reason as the system gave it.
        told.error = errno != 0 ? errno : EIO;
    } catch (const std::bad_alloc&) {
        told.error = ENOMEM;
    } catch (...) {
        told.error = EIO;
    }
    return false;
}
