// The package fallback: after extraction and the content fallback, it makes the
// salvaged tree a package office applications open, and changes nothing that is
// sound already.
#pragma once

#include "engine/DocumentType.h"

#include <filesystem>
#include <string>
#include <vector>

// What the fallback removed and made; names are paths below the work folder,
// "/" between folder names, as the bytes on disk.
struct PackageFallbackReport
{
    std::vector<std::string> removedRefusedNames;   // stray META-INF files, names XML cannot carry
    std::vector<std::string> removedMalformedParts; // XML parts that were not well-formed (content.xml replaced)
    std::vector<std::string> placeholders;          // empty files made for pictures the tree lacked
    int error = 0; // when it returned false: the errno value of the change it could not make
};

// Over the work folder, in this order: removes the files whose names make a
// package refused (a stray file in META-INF/, a path XML cannot carry); replaces
// a malformed content.xml with the type's template and removes the other
// malformed XML parts; writes the type's media type into a missing or garbled
// mimetype (one that holds an OpenDocument media type stays); makes an empty
// file for every picture content.xml or styles.xml refers to and the tree
// lacks; writes a manifest when there is none, its root entry of mimetype's
// media type. A folder where a package file belongs, or a file
// named META-INF, is removed and the file's own rule applies. Never follows or
// creates a link. False when the work folder is not a folder or a change it had
// to make could not be made (report->error says why); it never throws. report,
// when given, says what changed.
[[nodiscard]] bool EnsurePackageFiles(const std::filesystem::path& workFolder, DocumentType type,
                                      PackageFallbackReport* report = nullptr);
