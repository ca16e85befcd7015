// What the salvage of one file and the save of one work folder did: the
// structured results every front end tells its user from.
#pragma once

#include "engine/DocumentType.h"
#include "engine/EntryTable.h"
#include "engine/XmlMender.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A part the mender read because it was not well-formed.
struct MendedPart
{
    std::string path;                             // below the work folder, "/" between names, as bytes
    XmlMendStatus status = XmlMendStatus::GaveUp; // Mended; or GaveUp, and the package fallback's rules apply
    XmlGiveUp reason = XmlGiveUp::None;
    std::vector<XmlMend> mends;

    // What the part's mends took away from its text and attributes, all together.
    [[nodiscard]] XmlMendLoss Loss() const;
};

// A file renamed to the name its references have once mended.
struct RenamedPart
{
    std::string from; // below the work folder, "/" between names, as bytes
    std::string to;
};

// What became of one row of the entry table.
enum class EntryOutcome : std::uint8_t
{
    Extracted,   // its file was written
    FolderOnly,  // its name names a folder: the folders were made, no file
    DataPastEnd, // its data runs past the end of the file
    Damaged,     // its data did not inflate to its size
    NotVerified, // a central record whose data did not check out against it: not used
    NameClash,   // its name cannot be a file here: a folder of another entry's name, a part too long
    RemovedName, // written, then removed: a name no package may carry (a control character, a stray META-INF file)
    RemovedXml,  // written, then removed or replaced: an XML part that is not well-formed
    IoFailed,    // an input/output failure of this machine
    NoSpace,     // left out for the free-space reserve
    NotReached,  // a stop request, or a failure of this machine, came first
};

// Whether an extracted entry's data matched its CRC-32.
enum class ChecksumState : std::uint8_t
{
    Unknown, // no CRC-32 was known, or the entry was not extracted
    Matched,
    Mismatched, // kept as it is, and reported
};

// What the work folder's content.xml is after the fallbacks.
enum class ContentState : std::uint8_t
{
    Complete, // the salvaged document, whole
    Partial,  // the parts before the damage (slides, paragraphs, rows …), the open elements closed
    Template, // the built-in template of the document's kind
};

struct EntryReport
{
    std::string name; // the name's bytes
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0; // 64-bit: a ZIP64 entry's sizes
    std::uint64_t uncompressedSize = 0;
    EntrySource source = EntrySource::LocalHeader;
    EntryOutcome outcome = EntryOutcome::NotReached;
    ChecksumState checksum = ChecksumState::Unknown;
    int error = 0; // for IoFailed and NoSpace: the errno value, or kInputShrank
};

// A failure of this machine, not damage of the input: the file is not repaired.
struct LocalFailure
{
    enum class Kind : std::uint8_t
    {
        ReadInput,   // the input could not be read
        WorkFolder,  // the work folder could not be created or opened
        WriteEntry,  // an entry's file (or a folder, a temporary file) could not be written
        NoSpace,     // the free-space reserve
        Fallback,    // the package could not be completed in the work folder
        OutOfMemory, // an allocation failed
    };
    Kind kind = Kind::WriteEntry;
    std::string entry; // the entry's name bytes, when the failure concerns one
    int error = 0;     // an errno value, or kInputShrank
};

// A reason that is no errno value: the input ended before its scanned length.
constexpr int kInputShrank = -1;

struct FileReport
{
    int openError = 0;            // the input could not be opened: nothing else was done
    std::uint64_t inputBytes = 0; // its length when opened
    // What the file is: from its salvaged mimetype or manifest, else its name.
    DocumentType type;
    // Local headers read whole; none means the file holds nothing of a container.
    std::size_t localHeaders = 0;
    bool stopped = false;             // a stop request ended the scan or the extraction early
    std::vector<EntryReport> entries; // every row, in table order, then central records not used
    ContentState content = ContentState::Template;
    // The units of content.xml's body: the slides of a presentation, the pages
    // of a drawing, the paragraphs of a text document, the rows of a spreadsheet.
    std::size_t contentUnits = 0;
    std::vector<std::string> picturesReplaced; // empty stand-ins for pictures the package lacked
    std::vector<MendedPart> xmlParts;          // whole XML parts that were not well-formed: mended, or given up
    std::vector<RenamedPart> renamed;          // files given the names their mended references have
    std::size_t picturesPlaced = 0;            // surviving pictures put on pages (paragraphs) of their own
    std::vector<LocalFailure> failures;
    bool workFolderMade = false; // the work folder exists and holds the salvaged tree
    // Where it was to be made, whose file system a failure to write may name.
    std::filesystem::path workFolder;
};

// What the save of one work folder did.
struct LeftOutEntry
{
    std::string name; // path below the work folder, as bytes
    int error = 0;    // ENAMETOOLONG, EMFILE, EFBIG or the reason it could not be read
};

struct MediaReport
{
    bool wanted = false;
    std::filesystem::path folder; // the media folder
    int folderError = 0;          // it could not be created or opened; nothing was copied
    bool removedEmpty = false;    // there was nothing to copy
    bool shortened = false;       // its name was too long for a folder: a shorter one was taken
    struct Failure
    {
        std::string name;
        int error = 0;
    };
    std::vector<Failure> failures; // pictures not copied
};

struct SaveReport
{
    std::filesystem::path container; // where it was (to be) written
    bool written = false;
    int error = 0;             // why not
    bool renamed = false;      // the job had used the plain name: a numbered one was taken
    bool shortened = false;    // "NOVRAK_" and the name were too long for a folder: a shorter one was taken
    bool keptExisting = false; // a file of that name existed and was not to be replaced
    std::vector<LeftOutEntry> leftOut;
    MediaReport media;
};
