// One more file entry in a salvaged manifest that stays: office applications
// refuse a package holding a file its manifest does not list.
#pragma once

#include <filesystem>
#include <string_view>

enum class ManifestAddition
{
    NotNeeded, // no manifest, or one that is not well-formed: the package fallback writes a new one
    Added,     // the entry is listed now (or was already)
    Failed,    // the manifest stays as it was and does not list the file
};

// Lists path (relative to the package's top folder, "/" between names, UTF-8)
// with mediaType in META-INF/manifest.xml below workFolder, open as rootFd: the
// manifest's bytes stay as they are, the new entry goes in before the root's
// end tag, with the root's namespace prefix. Read with expat; written under a
// temporary name and renamed, never through a link. A manifest in an encoding
// other than UTF-8 is not changed (Failed).
[[nodiscard]] ManifestAddition AddManifestEntry(const std::filesystem::path& workFolder, int rootFd,
                                                std::string_view path, std::string_view mediaType);
