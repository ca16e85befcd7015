// The built-in content.xml of each kind of document, which replaces a missing
// or short salvaged one: a presentation's one page (3459 bytes, generated into
// the build from res/rcdata/363-content.xml), a text document's one empty
// paragraph, a spreadsheet's one empty sheet and a drawing's one empty page
// (from res/templates/).
#pragma once

#include "engine/DocumentType.h"

#include <cstddef>
#include <string_view>

// The presentation's template. A salvaged content.xml shorter than this, of any
// kind, is kept only when it is a whole document.
constexpr std::size_t kContentTemplateSize = 3459;

std::string_view ContentTemplate(DocumentKind kind);
