// Which member of the OpenDocument family a salvaged tree is: what its own
// mimetype and manifest say, else what the input's name says.
#pragma once

#include "engine/DocumentType.h"

#include <optional>
#include <string>

// The type of the tree below the work folder open at rootFd: its mimetype when
// that holds a family media type (trailing white space aside), else the media
// type of the manifest's root entry (read as far as the manifest parses, so a
// cut manifest still tells it), else byName. Never follows a link; never throws.
[[nodiscard]] DocumentType SalvagedDocumentType(int rootFd, DocumentType byName);

// The text a mimetype file open at fd holds, white space after it aside;
// nothing when it cannot be read or is longer than any media type.
[[nodiscard]] std::optional<std::string> ReadMimetype(int fd);
