// The XML parts of a salvaged package that came out of the container whole but
// are not well-formed, mended in place before the package fallback judges them;
// and the files whose names XML cannot carry, renamed as their references are
// mended, so the parts that show them still find them.
#pragma once

#include "engine/SalvageReport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A part larger than this is left to the package fallback's rules: the mender
// holds the part and its mended copy in memory.
constexpr std::uint64_t kMaxMendedPartBytes = std::uint64_t{128} << 20;

// A failure of this machine while parts were mended or renamed.
struct PartMendingFailure
{
    std::string part; // below the work folder, as bytes
    int error = 0;    // an errno value; ENOSPC for the free-space reserve, ENOMEM for memory
};

// Mends every XML part of the tree below workFolder (open as rootFd) that is a
// file and not well-formed (namespaces included): content.xml, styles.xml,
// meta.xml and settings.xml wherever they are (an embedded object's too) but
// below META-INF/, and META-INF/manifest.xml. The parts must be whole: call it
// before a cut content.xml's units are kept. A mended part replaces its file
// (written under a temporary name, then renamed, never through a link), once
// spaceCheck(fd, bytes) allows its bytes; one the mender gives up on stays as
// it is. mended lists, in the order of their paths, every part that was not
// well-formed. False on a failure of this machine, which failure then names.
[[nodiscard]] bool MendXmlParts(const std::filesystem::path& workFolder, int rootFd,
                                const std::function<int(int fd, std::uint64_t more)>& spaceCheck,
                                std::vector<MendedPart>& mended, PartMendingFailure& failure);

// A file below workFolder whose name holds characters XML cannot carry (a control character, a
// damaged byte in the container's name field) is renamed without them, as the
// mender removes them from a reference, when content.xml or styles.xml refer to
// it by that name and nothing has it yet; an existing manifest gets its entry.
// Files below META-INF/, names whose folders hold such characters and files
// nothing refers to are left to the package fallback, which removes them.
// Returns what was renamed.
std::vector<RenamedPart> RenameUncarriedNames(const std::filesystem::path& workFolder);
