// What a file's report amounts to: its verdict and its losses, each named, in
// the words every front end uses (the command line's line, the window's row
// description, the JSON report's detail).
#pragma once

#include "engine/SalvageReport.h"

#include <cstddef>
#include <string>
#include <vector>

enum class FileVerdict
{
    Repaired,           // nothing was lost
    RepairedWithLosses, // a container can be written, but something is missing or damaged
    NothingSalvaged,    // no part of a container was found: no container is written
    NotRepaired,        // not opened, or a failure of this machine: no container is written
};

// Every loss of a repaired file, by kind. Names are entry names' bytes.
// The slides of a presentation stand for the units of every kind (see
// FileReport::contentSlides); kind names them.
struct FileLosses
{
    DocumentKind kind = DocumentKind::Presentation;
    bool slidesLost = false;                     // content.xml is the built-in template
    std::size_t slidesKept = 0;                  // content.xml was cut: the units before the damage (0: not cut)
    std::size_t picturesPlaced = 0;              // with slidesLost: surviving pictures placed on their own
    std::vector<std::string> partsLost;          // file entries that could not be salvaged
    std::vector<std::string> checksumMismatches; // kept as they are
    std::vector<std::string> partsRemoved;       // salvaged, then removed as damaged
    std::vector<std::string> picturesReplaced;   // empty stand-ins
    bool stopped = false;                        // a stop request came before every part was extracted

    bool Any() const
    {
        return slidesLost || slidesKept != 0 || !partsLost.empty() || !checksumMismatches.empty() ||
               !partsRemoved.empty() || !picturesReplaced.empty() || stopped;
    }
};

[[nodiscard]] FileLosses LossesOf(const FileReport& report);
[[nodiscard]] FileVerdict VerdictOf(const FileReport& report);

// "repaired", "repaired with losses", "nothing could be salvaged", "not repaired".
[[nodiscard]] std::string VerdictWords(FileVerdict verdict);

// The losses in plain words, ", " between kinds: "slides after slide 9 lost, 2
// parts damaged (checksum), 1 picture replaced by an empty one"; a text
// document's are paragraphs, a spreadsheet's rows, a drawing's pages. Empty
// when none.
[[nodiscard]] std::string LossWords(const FileLosses& losses);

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

// What a file is, in plain words: "presentation", "text document template" …
[[nodiscard]] std::string DocumentTypeWords(DocumentType type);

// What a file in which nothing was found is not: "no part of a presentation
// found", "no part of a text document found" …
[[nodiscard]] std::string NothingFoundWords(DocumentKind kind);

// Why a file was not repaired, in plain words ("its work folder could not be
// created: Too many open files"); empty for a repaired file.
[[nodiscard]] std::string FailureWords(const FileReport& report);

// The verdict and its detail on one line: "repaired with losses: 1 part lost".
[[nodiscard]] std::string OutcomeSentence(const FileReport& report);

// The system's text of an errno value, or what kInputShrank means.
[[nodiscard]] std::string ReasonWords(int error);

// Why the input could not be opened, in words that say what to do where the
// system's text would not: a file locked by another program, a folder, a device
// or a pipe given as the file; otherwise ReasonWords.
[[nodiscard]] std::string OpenErrorWords(int error);

// Whether a name (its bytes) is content.xml at the root of the package.
[[nodiscard]] bool IsContentEntry(const std::string& nameBytes);
