// Mending a salvaged tree's XML parts, and the names their references mend.
#include "engine/XmlPartMending.h"

#include "engine/ExtractionOutput.h"
#include "engine/ManifestAddition.h"
#include "engine/ManifestWriter.h"
#include "engine/PackageParts.h"
#include "engine/PackageXmlScan.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"
#include "platform/FolderTree.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <unordered_set>

namespace {

// Finds the XML parts of an unpacked package folder and mends each one that is not well-formed.
// Each part is read whole, passed to MendXml, and written back through a PartialOutput that is
// committed under the part's own name. Every part that was not well-formed is recorded, with its
// status and mends. The walk stops at the first failure of the machine and reports the part and an
// errno value. RenameUncarriedNames strips characters XML cannot carry from file names. It renames
// a file only when content.xml or styles.xml refers to the stripped name and nothing exists there
// yet, and it adds a manifest entry for the new name.
constexpr std::string_view kPartNames[] = {"content.xml", "styles.xml", "meta.xml", "settings.xml"};

bool IsXmlPart(std::string_view relative)
{
    if (relative == kManifestPath)
        return true;
    // Other files in the manifest folder are not parts, even if they are named content.xml.
    if (relative.starts_with(std::string(kManifestFolder) + "/"))
        return false;
    const std::size_t slash = relative.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    // Only the last path component is compared, so a content.xml inside a subfolder also counts as
    // a part.
    return std::find(std::begin(kPartNames), std::end(kPartNames), name) != std::end(kPartNames);
}

// The parts, in the order of their paths, so the report reads the same on every file system.
std::vector<std::string> XmlPartsOf(const std::filesystem::path& workFolder)
{
    std::vector<std::string> parts;
    (void)platform::WalkFolderTree(workFolder, [&](const platform::TreeEntry& entry) {
        // A part in a folder XML cannot name goes with its folder's name.
        if (entry.kind == platform::PathKind::File && IsXmlPart(entry.relative) &&
            XmlCanCarry(NameAsUtf8(entry.relative)))
            parts.emplace_back(entry.relative);
        return platform::TreeVisit::Continue;
    });
    std::sort(parts.begin(), parts.end());
    return parts;
}

// The part's folder, opened below the work folder without following a link.
int OpenPartFolder(int rootFd, std::string_view relative, platform::FileHandle& folder, std::string& name)
{
    EntryPath path = SplitEntryName(relative);
    name = std::move(path.file);
    return OpenEntryFolder(rootFd, path.folders, folder);
}

bool ReadWhole(int fd, std::uint64_t size, std::string& bytes)
{
    bytes.resize(static_cast<std::size_t>(size));
    std::uint64_t done = 0;
    while (done < size) {
        // Each read starts at the offset already filled. A return of zero means the file is
        // shorter than its reported size, and that is treated as a failure.
        const std::int64_t got = platform::ReadAt(fd, bytes.data() + done, size - done, done);
        if (got <= 0)
            return false;
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Mends one part; false on a failure of this machine (failure.error set).
bool MendPart(const std::filesystem::path& workFolder, int rootFd, const std::string& relative,
              const std::function<int(int, std::uint64_t)>& spaceCheck, std::vector<MendedPart>& mended,
              PartMendingFailure& failure)
{
    // Set first so any failure below names the part. It is also left set after a success.
    failure.part = relative;
    platform::FileHandle folder;
    std::string name;
    if (const int rc = OpenPartFolder(rootFd, relative, folder, name)) {
        failure.error = rc;
        return false;
    }
    const int folderFd = folder.Valid() ? folder.Fd() : rootFd;
    platform::FileHandle file;
    std::uint64_t size = 0;
    if (const int rc = platform::OpenRegularFileAt(folderFd, name, file, size)) {
        failure.error = rc;
        return false;
    }
    // Parts larger than kMaxMendedPartBytes are left as they are, are not recorded, and still
    // count as success.
    if (size > kMaxMendedPartBytes)
        return true;
    std::string bytes;
    if (!ReadWhole(file.Fd(), size, bytes)) {
        // MendXmlParts clears errno before each part, so a short read that sets no errno reports
        // EIO rather than a stale value.
        failure.error = errno != 0 ? errno : EIO;
        return false;
    }
    (void)file.Close();
    XmlMendResult result = MendXml(bytes);
    if (result.status == XmlMendStatus::WellFormed)
        return true;
    if (result.reason == XmlGiveUp::OutOfMemory) {
        failure.error = ENOMEM;
        return false;
    }
    // Frees the original bytes before the output is written, so both the original and the mended
    // copy are not held at once.
    bytes = std::string();
    MendedPart part{relative, result.status, result.reason, std::move(result.mends)};
    // Only Mended parts are rewritten. Parts MendXml gave up on are still recorded with their
    // reason, but their files are left untouched.
    if (result.status == XmlMendStatus::Mended) {
        PartialOutput output;
        const std::string folderPath = workFolder.native() + "/" + EntryTreePath(relative);
        // The output is committed under the part's name only after the space check and the full
        // write both succeed. Any nonzero code stops the whole run.
        int rc = output.Create(folderFd, folderPath.substr(0, folderPath.rfind('/')));
        if (rc == 0)
            rc = spaceCheck(output.Fd(), result.bytes.size());
        if (rc == 0)
            rc = platform::WriteAll(output.Fd(), result.bytes.data(), result.bytes.size());
        if (rc == 0)
            rc = output.Commit(name);
        if (rc != 0) {
            failure.error = rc;
            return false;
        }
    }
    mended.push_back(std::move(part));
    return true;
}

// The name without the characters XML cannot carry, as the mender removes them
// from a reference: controls other than tab, line feed and carriage return,
// and U+FFFE and U+FFFF.
std::string WithoutUncarriedCharacters(std::string_view name)
{
    std::string kept;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            continue;
        if (byte == 0xEF && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(name[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        kept += name[i];
    }
    return kept;
}

// The package paths content.xml and styles.xml refer to.
std::unordered_set<std::string> References(const std::filesystem::path& workFolder)
{
    std::unordered_set<std::string> references;
    // Only these two parts are scanned. One that is missing or not well-formed adds no references.
    for (const std::string_view part : {kContentPath, kStylesPath}) {
        if (platform::KindOf(workFolder / part) != platform::PathKind::File)
            continue;
        const XmlPartScan scan = ScanXmlPart(workFolder / part, true);
        if (scan.verdict != XmlVerdict::WellFormed)
            continue;
        for (const std::string* path : scan.references.InOrder())
            references.insert(*path);
    }
    return references;
}

} // namespace

XmlMendLoss MendedPart::Loss() const
{
    XmlMendLoss total;
    // The losses of all mends are summed field by field. An empty list gives the default
    // XmlMendLoss.
    for (const XmlMend& mend : mends) {
        total.characters += mend.loss.characters;
        total.attributes += mend.loss.attributes;
    }
    return total;
}

bool MendXmlParts(const std::filesystem::path& workFolder, int rootFd,
                  const std::function<int(int fd, std::uint64_t more)>& spaceCheck, std::vector<MendedPart>& mended,
                  PartMendingFailure& failure)
{
    // A bad_alloc raised anywhere in the walk, sort or mending becomes ENOMEM. failure.part then
    // names the last part started.
    try {
        for (const std::string& relative : XmlPartsOf(workFolder)) {
            errno = 0;
            if (!MendPart(workFolder, rootFd, relative, spaceCheck, mended, failure))
                return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        failure.error = ENOMEM;
        return false;
    }
}

std::vector<RenamedPart> RenameUncarriedNames(const std::filesystem::path& workFolder)
{
    struct Candidate
    {
        std::string from;
        std::string to;
    };
    std::vector<Candidate> candidates;
    (void)platform::WalkFolderTree(workFolder, [&](const platform::TreeEntry& entry) {
        if (entry.kind != platform::PathKind::File || XmlCanCarry(NameAsUtf8(entry.relative)) ||
            entry.relative.starts_with(std::string(kManifestFolder) + "/"))
            return platform::TreeVisit::Continue;
        // folders keeps its trailing slash. For "Pictures/a\x01.png", folders is "Pictures/" and
        // the target is "Pictures/a.png".
        const std::string_view folders = entry.relative.substr(0, entry.relative.size() - entry.name.size());
        const std::string name = WithoutUncarriedCharacters(entry.name);
        // Only the file itself is renamed, so its folders must already be names XML can carry. A
        // name stripped down to nothing is dropped.
        if (XmlCanCarry(NameAsUtf8(folders)) && !name.empty())
            candidates.push_back(Candidate{std::string(entry.relative), std::string(folders) + name});
        return platform::TreeVisit::Continue;
    });
    std::vector<RenamedPart> renamed;
    platform::FileHandle root;
    if (candidates.empty() || platform::OpenFolder(workFolder, root) != 0)
        return renamed;
    const int rootFd = root.Fd();
    const std::unordered_set<std::string> references = References(workFolder);
    for (const Candidate& candidate : candidates) {
        // A file is renamed only when a reference names the stripped path and nothing exists at
        // that path, so no existing file is overwritten.
        if (references.count(candidate.to) == 0 ||
            platform::KindOf(workFolder / candidate.to) != platform::PathKind::Missing)
            continue;
        platform::FileHandle folder;
        std::string name;
        if (OpenPartFolder(rootFd, candidate.from, folder, name) != 0)
            continue;
        const int folderFd = folder.Valid() ? folder.Fd() : rootFd;
        const std::string newName = candidate.to.substr(candidate.to.rfind('/') + 1);
        if (platform::RenameAt(folderFd, name, newName) != 0)
            continue;
        // A manifest that stays must list it, or office applications refuse the package.
        if (AddManifestEntry(workFolder, rootFd, candidate.to, MediaTypeOf(candidate.to)) == ManifestAddition::Failed) {
            (void)platform::RenameAt(folderFd, newName, name);
            continue;
        }
        renamed.push_back(RenamedPart{candidate.from, candidate.to});
    }
    return renamed;
}
