// A file's verdict and losses from its report, and the words for them.
#include "engine/SalvageOutcome.h"

#include "engine/ExtractionOutput.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <set>

namespace {

// These four outcomes count as lost. The two removed outcomes are counted separately, and
// Extracted counts as neither.
bool Lost(EntryOutcome outcome)
{
    return outcome == EntryOutcome::DataPastEnd || outcome == EntryOutcome::Damaged ||
           outcome == EntryOutcome::NotVerified || outcome == EntryOutcome::NameClash;
}

// The n == 1 test picks the singular: Count(1, "part lost", "parts lost") gives "1 part lost",
// while 0 or 3 take the plural, for example "3 parts lost".
std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Joins with ", " except before the first item, so each piece appended after the first is preceded
// by a comma.
void Add(std::string& list, const std::string& item)
{
    list += (list.empty() ? "" : ", ") + item;
}

// How each kind names the units of its body and the loss of all of them.
struct KindWords
{
    const char* unit;
    const char* units;
    const char* allLost;   // content.xml is the template
    const char* placedOne; // a surviving picture placed after the template's part
    const char* placedMany;
    const char* document;
};

const KindWords& WordsOf(DocumentKind kind)
{
    static const KindWords kPresentation{"slide",
                                         "slides",
                                         "slides replaced by an empty slide",
                                         "page of a surviving picture",
                                         "pages of surviving pictures",
                                         "presentation"};
    static const KindWords kText{"paragraph",
                                 "paragraphs",
                                 "text replaced by an empty paragraph",
                                 "paragraph of a surviving picture",
                                 "paragraphs of surviving pictures",
                                 "text document"};
    // A spreadsheet has empty placed words. LossWords would still join them after the count if
    // picturesPlaced were non-zero for one.
    static const KindWords kSpreadsheet{"row", "rows", "sheets replaced by an empty sheet", "", "", "spreadsheet"};
    static const KindWords kDrawing{"page",
                                    "pages",
                                    "pages replaced by an empty page",
                                    "page of a surviving picture",
                                    "pages of surviving pictures",
                                    "drawing"};
    // Presentation breaks out of the switch, so it and any value outside the four named kinds get
    // the presentation words.
    switch (kind) {
    case DocumentKind::Presentation: break;
    case DocumentKind::Text: return kText;
    case DocumentKind::Spreadsheet: return kSpreadsheet;
    case DocumentKind::Drawing: return kDrawing;
    }
    return kPresentation;
}

// The fallback "it failed" covers a kind value outside the six listed.
const char* FailureSubject(LocalFailure::Kind kind)
{
    switch (kind) {
    case LocalFailure::Kind::ReadInput: return "it could not be read";
    case LocalFailure::Kind::WorkFolder: return "its work folder could not be created";
    case LocalFailure::Kind::WriteEntry: return "its parts could not be written";
    case LocalFailure::Kind::NoSpace: return "too little free space is left on the disk";
    case LocalFailure::Kind::Fallback: return "its package could not be completed";
    case LocalFailure::Kind::OutOfMemory: return "out of memory";
    }
    return "it failed";
}

} // namespace

// Compares the entry's tree path, not its raw bytes, against "content.xml".
bool IsContentEntry(const std::string& nameBytes)
{
    return EntryTreePath(nameBytes) == "content.xml";
}

FileLosses LossesOf(const FileReport& report)
{
    FileLosses losses;
    losses.kind = report.type.kind;
    // The body is lost only when content.xml is the template; slidesKept comes from contentSlides
    // only when the content is partial.
    losses.slidesLost = report.content == ContentState::Template;
    losses.slidesKept = report.content == ContentState::Partial ? report.contentSlides : 0;
    // Placed pictures are counted only alongside a lost body; otherwise they are reported as zero.
    losses.picturesPlaced = losses.slidesLost ? report.picturesPlaced : 0;
    losses.stopped = report.stopped;
    losses.picturesReplaced = report.picturesReplaced;
    // A name another row brought back is not lost; content.xml is told by its state.
    std::set<std::string> present;
    for (const EntryReport& entry : report.entries) {
        if (entry.outcome == EntryOutcome::Extracted)
            present.insert(EntryTreePath(entry.name));
    }
    // A picture that came back as an empty stand-in is told as that.
    std::set<std::string> named(report.picturesReplaced.begin(), report.picturesReplaced.end());
    // A checksum mismatch is recorded for every row, content.xml included, because this test comes
    // before the content skip.
    for (const EntryReport& entry : report.entries) {
        if (entry.checksum == ChecksumState::Mismatched)
            losses.checksumMismatches.push_back(entry.name);
        if (IsContentEntry(entry.name))
            continue;
        const std::string path = EntryTreePath(entry.name);
        // named is seeded with the replaced pictures, so a picture that was replaced is never also
        // listed as lost. The insert also ensures that only the first lost row for each path is
        // listed. A lost row whose path another row brought back falls through to the removed test
        // and is counted nowhere.
        if (Lost(entry.outcome) && present.count(path) == 0 && named.insert(path).second)
            losses.partsLost.push_back(entry.name);
        else if (entry.outcome == EntryOutcome::RemovedName || entry.outcome == EntryOutcome::RemovedXml)
            losses.partsRemoved.push_back(entry.name);
    }
    return losses;
}

// A failed open or any recorded failure decides the verdict before losses are looked at, so a file
// with both is simply not repaired.
FileVerdict VerdictOf(const FileReport& report)
{
    if (report.openError != 0 || !report.failures.empty())
        return FileVerdict::NotRepaired;
    // Without a failure, no work folder means nothing of a container was found.
    if (!report.workFolderMade)
        return FileVerdict::NothingSalvaged;
    return LossesOf(report).Any() ? FileVerdict::RepairedWithLosses : FileVerdict::Repaired;
}

std::string VerdictWords(FileVerdict verdict)
{
    switch (verdict) {
    case FileVerdict::Repaired: return "repaired";
    case FileVerdict::RepairedWithLosses: return "repaired with losses";
    case FileVerdict::NothingSalvaged: return "nothing could be salvaged";
    case FileVerdict::NotRepaired: return "not repaired";
    }
    return "not repaired";
}

// The pieces always come in the same order: body, parts lost, checksum, removed, pictures
// replaced, stopped. For a presentation with 5 slides kept and 2 parts lost, the result is "slides
// after slide 5 lost, 2 parts lost". With no losses it is empty.
std::string LossWords(const FileLosses& losses)
{
    std::string words;
    const KindWords& kind = WordsOf(losses.kind);
    if (losses.slidesLost) {
        std::string body = kind.allLost;
        if (losses.picturesPlaced != 0)
            body += " and " + Count(losses.picturesPlaced, kind.placedOne, kind.placedMany);
        Add(words, body);
    } else if (losses.slidesKept != 0) {
        Add(words, std::string(kind.units) + " after " + kind.unit + " " + std::to_string(losses.slidesKept) + " lost");
    }
    if (!losses.partsLost.empty())
        Add(words, Count(losses.partsLost.size(), "part lost", "parts lost"));
    if (!losses.checksumMismatches.empty())
        Add(words, Count(losses.checksumMismatches.size(), "part damaged (checksum)", "parts damaged (checksum)"));
    if (!losses.partsRemoved.empty())
        Add(words, Count(losses.partsRemoved.size(), "damaged part removed", "damaged parts removed"));
    if (!losses.picturesReplaced.empty())
        Add(words, Count(losses.picturesReplaced.size(), "picture replaced by an empty one",
                         "pictures replaced by empty ones"));
    if (losses.stopped)
        Add(words, "stopped before every part was extracted");
    return words;
}

// Text and Spreadsheet have their own words. Presentation, Drawing and any other value take the
// last return, which reuses the kind's singular unit and "page"/"pages" for the placed words.
KindUnitWords UnitWordsOf(DocumentKind kind)
{
    const KindWords& words = WordsOf(kind);
    switch (kind) {
    case DocumentKind::Presentation: break;
    case DocumentKind::Text: return {words.unit, words.units, "paragraph", "paragraph", "paragraphs", words.document};
    case DocumentKind::Spreadsheet: return {words.unit, words.units, "sheet", "", "", words.document};
    case DocumentKind::Drawing: break;
    }
    return {words.unit, words.units, words.unit, "page", "pages", words.document};
}

// For example, a text document that is a template gives "text document template".
std::string DocumentTypeWords(DocumentType type)
{
    return std::string(WordsOf(type.kind).document) + (type.isTemplate ? " template" : "");
}

std::string NothingFoundWords(DocumentKind kind)
{
    return std::string("no part of a ") + WordsOf(kind).document + " found";
}

// kInputShrank is this program's own code, so it gets its own sentence; every other code is passed
// to the platform's error text.
std::string ReasonWords(int error)
{
    if (error == kInputShrank)
        return "the file became shorter while it was read";
    return platform::ErrorText(error);
}

// A locked file and something that is not a regular file get advice on what to do; any other error
// falls back to ReasonWords.
std::string OpenErrorWords(int error)
{
    if (error == EWOULDBLOCK)
        return "it is locked by another program; close it there, then try again";
    if (error == EISDIR || error == platform::kNotRegularFile)
        return "it is not a regular file but a folder, a device or a pipe; choose the file itself";
    return ReasonWords(error);
}

// An open error takes precedence over any other failure. Of the recorded failures, only the first
// is put into words, and out of memory is given without a reason.
std::string FailureWords(const FileReport& report)
{
    if (report.openError != 0)
        return "could not be opened: " + OpenErrorWords(report.openError);
    if (report.failures.empty())
        return std::string();
    const LocalFailure& first = report.failures.front();
    if (first.kind == LocalFailure::Kind::OutOfMemory)
        return FailureSubject(first.kind);
    return std::string(FailureSubject(first.kind)) + ": " + ReasonWords(first.error);
}

// The verdict's words come first, then ": " and the detail, if there is any. For example, "not
// repaired: out of memory" or "nothing could be salvaged: no part of a drawing found". A plain
// repair reads just "repaired".
std::string OutcomeSentence(const FileReport& report)
{
    const FileVerdict verdict = VerdictOf(report);
    std::string sentence = VerdictWords(verdict);
    std::string detail;
    switch (verdict) {
    case FileVerdict::Repaired: break;
    case FileVerdict::RepairedWithLosses: detail = LossWords(LossesOf(report)); break;
    case FileVerdict::NothingSalvaged: detail = NothingFoundWords(report.type.kind); break;
    case FileVerdict::NotRepaired: detail = FailureWords(report); break;
    }
    if (!detail.empty())
        sentence += ": " + detail;
    return sentence;
}
