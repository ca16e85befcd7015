// What a file amounts to, computed once from its report: its verdict, its
// losses in its type's units, the failure that stopped it, and the sentence
// every front end shows (the command line's line, the window's row, the JSON
// report's outcome and detail). Every word of it comes from one table.
#pragma once

#include "engine/DocumentType.h"
#include "engine/XmlMender.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct FileReport;
struct SaveReport;
struct LeftOutEntry;

enum class FileVerdict : std::uint8_t
{
    Repaired,           // nothing was lost (and, after a save, its container written whole)
    RepairedWithLosses, // a container can be written, but something is missing or damaged
    NothingSalvaged,    // no part of a container was found: no container is written
    NotRepaired,        // not opened, not reached, or a failure of this machine: no container is written
    NotSaved,           // repaired, but its container could not be written
};

// What kept a file from its container.
enum class FailureKind : std::uint8_t
{
    None,
    OpenInput,   // the input could not be opened
    ReadInput,   // the input could not be read
    WorkFolder,  // its work folder could not be created or opened
    WriteEntry,  // a part could not be written
    NoSpace,     // the free-space reserve
    Fallback,    // the package could not be completed
    OutOfMemory, // an allocation failed
    NoWorkRoot,  // the window's work root could not be had
    Stopped,     // a stop came before its turn (to be repaired, or to be saved)
    SaveFailed,  // its container could not be written
};

// Every loss of a repaired file, by kind. Names are entry names' bytes. The
// body's units are a presentation's slides, a drawing's pages, a text
// document's paragraphs, a spreadsheet's rows (see FileReport::contentUnits);
// kind names them.
struct FileLosses
{
    DocumentKind kind = DocumentKind::Presentation;
    bool bodyLost = false;                       // content.xml is the built-in template
    std::size_t unitsKept = 0;                   // content.xml was cut: the units before the damage (0: not cut)
    std::size_t picturesPlaced = 0;              // with bodyLost: surviving pictures placed on their own
    std::vector<std::string> partsLost;          // file entries that could not be salvaged
    std::vector<std::string> checksumMismatches; // kept as they are
    std::vector<std::string> partsRemoved;       // salvaged, then removed as damaged
    std::vector<std::string> picturesReplaced;   // empty stand-ins
    bool stopped = false;                        // a stop request came before every part was extracted
    // XML parts mended in place (their paths' bytes), with their faults and
    // what the mends took away; a loss only when that is any text or attribute.
    struct MendedXml
    {
        std::string part;
        std::size_t faults = 0;
        XmlMendLoss taken;
    };
    std::vector<MendedXml> partsMended;
    std::size_t partsRenamed = 0; // given the names their mended references have: no loss

    bool Any() const
    {
        bool taken = false;
        for (const MendedXml& part : partsMended)
            taken = taken || part.taken.characters != 0 || part.taken.attributes != 0;
        return bodyLost || unitsKept != 0 || !partsLost.empty() || !checksumMismatches.empty() ||
               !partsRemoved.empty() || !picturesReplaced.empty() || stopped || taken;
    }
};

struct FileOutcome
{
    FileVerdict verdict = FileVerdict::NotRepaired;
    FailureKind failure = FailureKind::None;
    FileLosses losses;     // the repair's, in the units of its type
    std::string detail;    // what was lost, or why not; may be empty
    std::string sentence;  // the verdict's words, then ": " and the detail when there is one
    std::string container; // after a save: "saved as …" or "kept the existing …"; may be empty

    // Whether the repair left a package a container can be (or was) written from.
    bool Salvaged() const
    {
        return verdict == FileVerdict::Repaired || verdict == FileVerdict::RepairedWithLosses ||
               verdict == FileVerdict::NotSaved;
    }
};

// The outcome of a salvage: the losses counted once, the verdict and the sentence from them.
[[nodiscard]] FileOutcome OutcomeOf(const FileReport& report);
// A file the job stopped before it was reached: "not repaired: stopped".
[[nodiscard]] FileOutcome StoppedOutcome();
// A file the window could not repair for want of a work root: "not repaired:
// there is no work folder: REASON".
[[nodiscard]] FileOutcome NoWorkRootOutcome(int error);

// How a front end prints a name given as bytes, in the words of a save.
using NameShown = std::string (*)(std::string_view bytes);
// A repaired file's outcome once its save ran: the save's losses join the
// repair's, and the container is named ("saved as …"); or it was not written
// ("repaired but not saved: NAME: REASON").
void AddSave(FileOutcome& outcome, const SaveReport& save, NameShown shown);
// A repaired file whose save a stop came before: "repaired but not saved: stopped".
void AddSaveStopped(FileOutcome& outcome);
// A repaired file checked without a save: the files its container would leave
// out join its losses in a save's words ("N parts left out of the container"),
// so that a check and a save tell the same.
void AddContainerCheck(FileOutcome& outcome, const std::vector<LeftOutEntry>& leftOut);

// Every loss of a file's salvage, by kind.
[[nodiscard]] FileLosses LossesOf(const FileReport& report);
// The verdict of a file's salvage alone; OutcomeOf(report).verdict.
[[nodiscard]] FileVerdict VerdictOf(const FileReport& report);
// What a run counts a verdict as: repaired, repaired with losses, or not repaired.
[[nodiscard]] FileVerdict Overall(FileVerdict verdict);

// "repaired", "repaired with losses", "nothing could be salvaged", "not
// repaired", "repaired but not saved".
[[nodiscard]] std::string VerdictWords(FileVerdict verdict);

// The losses in plain words, ", " between kinds: "slides after slide 9 lost, 2
// parts damaged (checksum), 1 picture replaced by an empty one"; a text
// document's are paragraphs, a spreadsheet's rows, a drawing's pages. The XML
// parts mended come last, losses or not ("2 faults in content.xml mended (1
// character of text removed)", "1 part renamed"). Empty when there is nothing.
[[nodiscard]] std::string LossWords(const FileLosses& losses);

// One mended XML part in the words of LossWords: "2 faults in content.xml mended
// (1 character of text removed)".
[[nodiscard]] std::string MendedPartWords(const FileLosses::MendedXml& part);

// How a kind names the units of its body, the one its built-in body holds
// empty, and what a surviving picture of a lost body is placed on.
struct KindUnitWords
{
    const char* unit;        // "slide", "paragraph", "row", "page"
    const char* units;       // "slides", "paragraphs", "rows", "pages"
    const char* emptyUnit;   // "slide", "paragraph", "sheet", "page"
    const char* placedOn;    // "page", "paragraph"; none for a spreadsheet
    const char* placedOnAll; // "pages", "paragraphs"
    const char* document;    // "presentation", "text document" …
};
[[nodiscard]] KindUnitWords UnitWordsOf(DocumentKind kind);

// The built-in body of a kind, in plain words: "the built-in one-slide
// template", "the built-in one-sheet template" …
[[nodiscard]] std::string BuiltInBodyWords(DocumentKind kind);

// What a file is, in plain words: "presentation", "text document template" …
[[nodiscard]] std::string DocumentTypeWords(DocumentType type);

// The system's text of an errno value, or what kInputShrank means; where the
// system's text gives no way out, what to do follows it ("Too many open files;
// raise the open-files limit (ulimit -n)").
[[nodiscard]] std::string ReasonWords(int error);

// That the file system of the work area holding workFolder is full, named as a
// user chooses it: "the work area's file system (TMPDIR=/tmp) is full; free some
// space there or set TMPDIR to another place", or the folder itself when the work
// area is not below TMPDIR.
[[nodiscard]] std::string WorkAreaFullWords(const std::filesystem::path& workFolder);

// Why the writer left a file out of a container, from the error it gave:
// ENAMETOOLONG "its name is longer than 260 bytes", EMFILE "the container
// already holds 65535 entries", EFBIG "it is 4 GiB or larger", otherwise "it
// could not be read: " and ReasonWords.
[[nodiscard]] std::string LeftOutWords(int error);

// Why the input could not be opened, in words that say what to do where the
// system's text would not: a file locked by another program, a folder, a device
// or a pipe given as the file; otherwise ReasonWords.
[[nodiscard]] std::string OpenErrorWords(int error);

// Whether a name (its bytes) is content.xml at the root of the package.
[[nodiscard]] bool IsContentEntry(const std::string& nameBytes);
