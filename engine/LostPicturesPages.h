// When a document's body was lost, the pictures that survived are shown: one
// page each after the built-in template's page of a presentation or a drawing,
// one paragraph each after a text document's; a spreadsheet gets none.
#pragma once

#include "engine/DocumentType.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// The name bytes of the entry table's row; rows 0 to rows - 1 are the container's order.
using EntryNameAt = std::function<std::string(std::size_t row)>;

// Runs after the content fallback and before the package fallback. When
// content.xml is the kind's built-in template, or is not well-formed (so the
// package fallback would make it the template), writes content.xml again as
// the template followed by one page (for a text document, one paragraph) per
// surviving picture that no surviving part shows (styles.xml shows the master
// pages' pictures): first the thumbnail,
// copied below Pictures/ under a free name (and listed in a salvaged manifest
// that stays), then the other pictures in the container's order. Each picture
// is centred on a page of the slides' size (from styles.xml, else the
// template's) and scaled to fit it with its aspect ratio, or, in a text
// document, scaled to fit the page inside 2 cm margins; one whose size its
// header does not give fills the page. Empty files, files that are not pictures
// and names a reference cannot carry are never placed. content.xml is written
// under a temporary name and renamed once it parses; nothing is written through
// a link. Returns the pictures placed: 0 when nothing was changed. Never throws.
[[nodiscard]] std::size_t PlaceLostPictures(const std::filesystem::path& workFolder, DocumentKind kind,
                                            std::size_t rows, const EntryNameAt& nameAt);
