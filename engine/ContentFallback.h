#pragma once
// The content fallback: a salvaged content.xml stays when it is whole; a missing,
// cut or misplaced one gives way to the built-in template.

#include <filesystem>

// Makes sure the work folder holds a content.xml. A salvaged one of at least the
// template's size stays (the package fallback judges it later); a shorter one
// stays when it is a whole document, well-formed and holding the office body.
// Otherwise the template is written, after removing a link or a folder tree of
// that name. Never follows a link. False when it cannot be written.
[[nodiscard]] bool EnsureContentXml(const std::filesystem::path& workFolder);

// Whether content.xml is the salvaged one rather than the built-in template.
[[nodiscard]] bool ContentIsSalvaged(const std::filesystem::path& workFolder);
