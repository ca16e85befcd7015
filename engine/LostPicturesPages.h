// When a presentation's slides were lost, the pictures that survived are shown:
// one page each after the built-in template's page.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// The name bytes of the entry table's row; rows 0 to rows - 1 are the container's order.
using EntryNameAt = std::function<std::string(std::size_t row)>;

// Runs after the content fallback and before the package fallback. When
// content.xml is the built-in template, or is not well-formed (so the package
// fallback would make it the template), writes content.xml again as the
// template followed by one page per surviving picture that no surviving part
// shows (styles.xml shows the master pages' pictures): first the thumbnail,
// copied below Pictures/ under a free name (and listed in a salvaged manifest
// that stays), then the other pictures in the container's order. Each picture
// is centred on a page of the slides' size (from styles.xml, else the
// template's) and scaled to fit it with its aspect ratio; one whose size its
// header does not give fills the page. Empty files, files that are not pictures
// and names a reference cannot carry are never placed. content.xml is written
// under a temporary name and renamed once it parses; nothing is written through
// a link. Returns the pictures placed: 0 when nothing was changed. Never throws.
[[nodiscard]] std::size_t PlaceLostPictures(const std::filesystem::path& workFolder, std::size_t rows,
                                            const EntryNameAt& nameAt);
