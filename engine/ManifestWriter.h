// The manifest a package gets when its own was lost: every file of the tree,
// sorted, in one fixed byte form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether a document version goes into the manifest: digits "." digits, 1.2 or later.
bool IsManifestVersion(std::string_view version);

// A path as the manifest spells it: its own bytes when they are valid UTF-8,
// else every byte read as ISO 8859-1 and written in UTF-8.
std::string NameAsUtf8(std::string_view name);

// Whether XML 1.0 can carry the UTF-8 text: no control character other than TAB,
// LF and CR, and neither U+FFFE nor U+FFFF.
[[nodiscard]] bool XmlCanCarry(std::string_view utf8);

// The text as an attribute value (the path of a manifest entry or of a
// reference), or nothing when XML 1.0 cannot carry it.
std::optional<std::string> EscapedPath(std::string_view path);

// Every regular file below workFolder but mimetype and META-INF/, as NameAsUtf8
// paths with "/", sorted byte by byte, each once. Links are neither listed nor
// entered; the walk holds one folder open at a time.
[[nodiscard]] std::vector<std::string> ListManifestFiles(const std::filesystem::path& workFolder);

// The manifest's bytes, its root entry of the media type given. An empty version
// is left out; a path XML 1.0 cannot carry is not listed.
std::string BuildManifest(std::string_view version, std::string_view rootMediaType,
                          const std::vector<std::string>& files);

// The media type of a listed file, from the extension of its last component.
std::string_view MediaTypeOf(std::string_view path);
