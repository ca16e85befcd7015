// Which member of the OpenDocument family a salvaged tree is: what its own
// mimetype and manifest say, else what the input's name says.
#pragma once

#include "engine/DocumentType.h"

// The type of the tree below the work folder open at rootFd: its mimetype when
// that holds a family media type (trailing white space aside), else the media
// type of the manifest's root entry (read as far as the manifest parses, so a
// cut manifest still tells it), else byName. Never follows a link; never throws.
[[nodiscard]] DocumentType SalvagedDocumentType(int rootFd, DocumentType byName);
