// A file's outcome from its report (and its save's), and the one table of its words.
#include "engine/FileOutcome.h"

#include "engine/ExtractionOutput.h"
#include "engine/ManifestWriter.h"
#include "engine/SalvageReport.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <set>

namespace {

// The words of every outcome; the kinds' units are in WordsOf below.
namespace words {
constexpr const char* kRepaired = "repaired";
constexpr const char* kRepairedWithLosses = "repaired with losses";
constexpr const char* kNothingSalvaged = "nothing could be salvaged";
constexpr const char* kNotRepaired = "not repaired";
constexpr const char* kNotSaved = "repaired but not saved";
constexpr const char* kStopped = "stopped";
constexpr const char* kNotOpened = "could not be opened: ";
constexpr const char* kNoWorkRoot = "there is no work folder: ";
constexpr const char* kNothingFoundStart = "no part of a ";
constexpr const char* kNothingFoundEnd = " found";
constexpr const char* kPartLost[] = {"part lost", "parts lost"};
constexpr const char* kChecksum[] = {"part damaged (checksum)", "parts damaged (checksum)"};
constexpr const char* kRemoved[] = {"damaged part removed", "damaged parts removed"};
constexpr const char* kReplaced[] = {"picture replaced by an empty one", "pictures replaced by empty ones"};
constexpr const char* kExtractionStopped = "stopped before every part was extracted";
constexpr const char* kLeftOut[] = {"part left out of the container", "parts left out of the container"};
constexpr const char* kMediaFolderStart = "media folder not written (";
constexpr const char* kMediaFolderEnd = ")";
constexpr const char* kNotCopied[] = {"picture not copied to the media folder",
                                      "pictures not copied to the media folder"};
constexpr const char* kKeptExisting = "kept the existing ";
constexpr const char* kSavedAs = "saved as ";
constexpr const char* kShortened = " (a shorter name, as its own is too long for a file name)";
constexpr const char* kLockedInput = "it is locked by another program; close it there, then try again";
constexpr const char* kNotAFile = "it is not a regular file but a folder, a device or a pipe; choose the file itself";
constexpr const char* kInputShrank = "the file became shorter while it was read";
constexpr const char* kBuiltInBodyStart = "the built-in one-";
constexpr const char* kBuiltInBodyEnd = " template";
constexpr const char* kFaults[] = {"fault in ", "faults in "};
constexpr const char* kMended = " mended";
constexpr const char* kXmlParts = " XML parts";
constexpr const char* kCharactersTaken[] = {"character of text", "characters of text"};
constexpr const char* kAttributesTaken[] = {"attribute", "attributes"};
constexpr const char* kTakenAnd = " and ";
constexpr const char* kTakenStart = " (";
constexpr const char* kTakenEnd = " removed)";
constexpr const char* kRenamed[] = {"part renamed", "parts renamed"};
constexpr const char* kEmptyFile = "the file is empty";
constexpr const char* kRaiseOpenFiles = "; raise the open-files limit (ulimit -n)";
constexpr const char* kWorkAreaFullStart = "the work area's file system (";
constexpr const char* kWorkAreaFullEnd = ") is full";
constexpr const char* kTmpDir = "TMPDIR=";
constexpr const char* kFreeSpaceOrTmpDir = "; free some space there or set TMPDIR to another place";
constexpr const char* kFreeSpace = "; free some space there";
constexpr const char* kNameTooLong = "its name is longer than 260 bytes";
constexpr const char* kContainerFull = "the container already holds 65535 entries";
constexpr const char* kSourceTooLarge = "it is 4 GiB or larger";
constexpr const char* kSourceUnread = "it could not be read: ";
} // namespace words

// Only these four outcomes count as a lost part. Extracted, RemovedName and RemovedXml rows are
// not lost, and the removed ones are counted separately in LossesOf.
bool Lost(EntryOutcome outcome)
{
    return outcome == EntryOutcome::DataPastEnd || outcome == EntryOutcome::Damaged ||
           outcome == EntryOutcome::NotVerified || outcome == EntryOutcome::NameClash;
}

// The singular form is used only when n is exactly 1, so zero reads as plural: 1 gives "1 part
// lost", while 0 and 2 give "0 parts lost" and "2 parts lost".
std::string Count(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Takes one of the two-element word tables, whose first entry is the singular form and whose
// second is the plural.
std::string Count(std::size_t n, const char* const (&forms)[2])
{
    return Count(n, forms[0], forms[1]);
}

// The first item goes in bare and each later item follows ", ". So Add on "" with "a" gives "a",
// and Add on "a" with "b" gives "a, b".
void Add(std::string& list, const std::string& item)
{
    list += (list.empty() ? "" : ", ") + item;
}

// The XML parts shown by name before their number is given instead.
constexpr std::size_t kMendedPartsNamed = 3;

// " (2 characters of text and 1 attribute removed)", or nothing.
std::string TakenWords(const XmlMendLoss& taken)
{
    // Builds the inner words first and wraps them only when something is there. For 2 characters
    // and 1 attribute it gives " (2 characters of text and 1 attribute removed)". When both counts
    // are zero the empty string comes back unchanged.
    std::string what;
    if (taken.characters != 0)
        what = Count(taken.characters, words::kCharactersTaken);
    if (taken.attributes != 0)
        what += (what.empty() ? "" : words::kTakenAnd) + Count(taken.attributes, words::kAttributesTaken);
    return what.empty() ? what : words::kTakenStart + what + words::kTakenEnd;
}

// "2 faults in content.xml mended (1 attribute removed), 1 fault in styles.xml
// mended"; past kMendedPartsNamed parts, "12 faults in 5 XML parts mended (…)".
std::string MendWords(const FileLosses& losses)
{
    std::string text;
    // With up to kMendedPartsNamed parts (three), each part is named in turn through
    // MendedPartWords. With four or more, faults and taken amounts are summed into one item, for
    // example five parts with 12 faults in all give "12 faults in 5 XML parts mended".
    if (losses.partsMended.size() <= kMendedPartsNamed) {
        for (const FileLosses::MendedXml& part : losses.partsMended)
            Add(text, MendedPartWords(part));
    } else {
        std::size_t faults = 0;
        XmlMendLoss taken;
        for (const FileLosses::MendedXml& part : losses.partsMended) {
            faults += part.faults;
            taken.characters += part.taken.characters;
            taken.attributes += part.taken.attributes;
        }
        // The fault noun follows the summed fault count, not the part count: 1 gives "fault in "
        // and any other number gives "faults in ".
        Add(text, std::to_string(faults) + " " + words::kFaults[faults == 1 ? 0 : 1] +
                      std::to_string(losses.partsMended.size()) + words::kXmlParts + words::kMended +
                      TakenWords(taken));
    }
    // Renamed parts follow the mend words, so they always come last in this text.
    if (losses.partsRenamed != 0)
        Add(text, Count(losses.partsRenamed, words::kRenamed));
    return text;
}

// How each kind names the units of its body and the loss of all of them.
struct KindWords
{
    // unit and units name the body's pieces in the "after unit N lost" phrase. allLost is the
    // phrase for a body replaced by the template. placedOne and placedMany count the pictures
    // placed on their own, and document names the whole file.
    const char* unit;
    const char* units;
    const char* allLost;   // content.xml is the template
    const char* placedOne; // a surviving picture placed after the template's part
    const char* placedMany;
    const char* document;
};

// Presentation breaks out of the switch on purpose, so it shares the fallback with any value not
// listed and gets kPresentation.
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
    // The spreadsheet entry has empty placed-picture words, so LossWords would add only a bare
    // count for it.
    static const KindWords kSpreadsheet{"row", "rows", "sheets replaced by an empty sheet", "", "", "spreadsheet"};
    static const KindWords kDrawing{"page",
                                    "pages",
                                    "pages replaced by an empty page",
                                    "page of a surviving picture",
                                    "pages of surviving pictures",
                                    "drawing"};
    switch (kind) {
    case DocumentKind::Presentation: break;
    case DocumentKind::Text: return kText;
    case DocumentKind::Spreadsheet: return kSpreadsheet;
    case DocumentKind::Drawing: return kDrawing;
    }
    return kPresentation;
}

// Supplies the opening words of FailureWords. A kind not listed reads "it failed".
const char* FailureSubject(LocalFailure::Kind kind)
{
    switch (kind) {
    case LocalFailure::Kind::ReadInput: return "it could not be read";
    case LocalFailure::Kind::WorkFolder: return "its work folder could not be created";
    case LocalFailure::Kind::WriteEntry: return "its parts could not be written";
    case LocalFailure::Kind::NoSpace: return "the work area's file system is full";
    case LocalFailure::Kind::Fallback: return "its package could not be completed";
    case LocalFailure::Kind::OutOfMemory: return "out of memory";
    }
    return "it failed";
}

} // namespace

// Compares the normalised tree path, not the raw bytes. "./content.xml" and "\content.xml" both
// reduce to "content.xml" and match, while "Content.xml" or "a/content.xml" do not.
bool IsContentEntry(const std::string& nameBytes)
{
    return EntryTreePath(nameBytes) == "content.xml";
}

FileLosses LossesOf(const FileReport& report)
{
    FileLosses losses;
    losses.kind = report.type.kind;
    // Whether the body was lost or cut comes only from the content state. unitsKept stays 0 unless
    // the state is Partial, and placed pictures count only when the whole body fell back to the
    // template.
    losses.bodyLost = report.content == ContentState::Template;
    losses.unitsKept = report.content == ContentState::Partial ? report.contentUnits : 0;
    losses.picturesPlaced = losses.bodyLost ? report.picturesPlaced : 0;
    losses.stopped = report.stopped;
    losses.picturesReplaced = report.picturesReplaced;
    // Only parts whose status is Mended are listed. Their fault count is the number of mends
    // recorded for them.
    for (const MendedPart& part : report.xmlParts) {
        if (part.status == XmlMendStatus::Mended)
            losses.partsMended.push_back(FileLosses::MendedXml{part.path, part.mends.size(), part.Loss()});
    }
    losses.partsRenamed = report.renamed.size();
    // A name another row brought back is not lost; content.xml is told by its state.
    std::set<std::string> present;
    // Collects the tree paths that some row extracted. A failed duplicate row whose name another
    // row brought back is then not counted as lost.
    for (const EntryReport& entry : report.entries) {
        if (entry.outcome == EntryOutcome::Extracted)
            present.insert(EntryTreePath(entry.name));
    }
    // A picture that came back as an empty stand-in is told as that.
    std::set<std::string> named(report.picturesReplaced.begin(), report.picturesReplaced.end());
    for (const EntryReport& entry : report.entries) {
        // The checksum check runs before content.xml is skipped, so a mismatch in content.xml is
        // still reported.
        if (entry.checksum == ChecksumState::Mismatched)
            losses.checksumMismatches.push_back(entry.name);
        // content.xml is left out of lost and removed parts because its loss is already told
        // through bodyLost or unitsKept.
        if (IsContentEntry(entry.name))
            continue;
        const std::string path = EntryTreePath(entry.name);
        // A lost row whose path is present or already named falls to the else branch. That branch
        // only matches the two removed outcomes, so such a row is counted nowhere.
        if (Lost(entry.outcome) && present.count(path) == 0 && named.insert(path).second)
            losses.partsLost.push_back(entry.name);
        else if (entry.outcome == EntryOutcome::RemovedName || entry.outcome == EntryOutcome::RemovedXml)
            losses.partsRemoved.push_back(entry.name);
    }
    return losses;
}

namespace {

// The verdict of a salvage whose losses are known.
FileVerdict VerdictWith(const FileReport& report, const FileLosses& losses)
{
    // The checks run in order of precedence: an open error or any failure beats everything else,
    // and a missing work folder beats losses. So a report with failures is NotRepaired even when
    // losses are recorded.
    if (report.openError != 0 || !report.failures.empty())
        return FileVerdict::NotRepaired;
    // Without a failure, no work folder means nothing of a container was found.
    if (!report.workFolderMade)
        return FileVerdict::NothingSalvaged;
    return losses.Any() ? FileVerdict::RepairedWithLosses : FileVerdict::Repaired;
}

// Maps the report's failure kinds one for one. A value outside the switch falls back to
// WriteEntry.
FailureKind KindOf(LocalFailure::Kind kind)
{
    switch (kind) {
    case LocalFailure::Kind::ReadInput: return FailureKind::ReadInput;
    case LocalFailure::Kind::WorkFolder: return FailureKind::WorkFolder;
    case LocalFailure::Kind::WriteEntry: return FailureKind::WriteEntry;
    case LocalFailure::Kind::NoSpace: return FailureKind::NoSpace;
    case LocalFailure::Kind::Fallback: return FailureKind::Fallback;
    case LocalFailure::Kind::OutOfMemory: return FailureKind::OutOfMemory;
    }
    return FailureKind::WriteEntry;
}

// Why a file was not repaired, in plain words ("its work folder could not be
// created: Too many open files").
std::string FailureWords(const FileReport& report)
{
    // An open error outranks any failures, and it is worded through OpenErrorWords rather than
    // ReasonWords.
    if (report.openError != 0)
        return words::kNotOpened + OpenErrorWords(report.openError);
    // Only the first failure is told. Later ones leave no trace in the words.
    if (report.failures.empty())
        return std::string();
    const LocalFailure& first = report.failures.front();
    // An out-of-memory failure gets no errno text appended, only its subject.
    if (first.kind == LocalFailure::Kind::OutOfMemory)
        return FailureSubject(first.kind);
    // Everything but the input is written into the work area.
    if (first.kind == LocalFailure::Kind::NoSpace ||
        (first.kind != LocalFailure::Kind::ReadInput && first.error == ENOSPC))
        return WorkAreaFullWords(report.workFolder);
    // Subject and reason are joined by ": ". For example, WorkFolder with EMFILE gives "its work
    // folder could not be created: Too many open files; raise the open-files limit (ulimit -n)".
    return std::string(FailureSubject(first.kind)) + ": " + ReasonWords(first.error);
}

// Rebuilds verdict, detail and sentence together, so each later call replaces what an earlier one
// set. The sentence is never appended to.
void Tell(FileOutcome& outcome, FileVerdict verdict, std::string detail)
{
    outcome.verdict = verdict;
    outcome.detail = std::move(detail);
    outcome.sentence = VerdictWords(verdict);
    if (!outcome.detail.empty())
        outcome.sentence += ": " + outcome.detail;
}

// What the save lost beyond the repair's losses.
std::string SaveLosses(const SaveReport& save, NameShown shown)
{
    std::string losses;
    if (!save.leftOut.empty())
        Add(losses, Count(save.leftOut.size(), words::kLeftOut));
    if (save.media.folderError != 0)
        Add(losses, words::kMediaFolderStart + shown(save.media.folder.native()) + ": " +
                        ReasonWords(save.media.folderError) + words::kMediaFolderEnd);
    if (!save.media.failures.empty())
        Add(losses, Count(save.media.failures.size(), words::kNotCopied));
    return losses;
}

} // namespace

FileVerdict VerdictOf(const FileReport& report)
{
    return VerdictWith(report, LossesOf(report));
}

// NothingSalvaged and NotSaved both count as not repaired here.
FileVerdict Overall(FileVerdict verdict)
{
    return verdict == FileVerdict::Repaired || verdict == FileVerdict::RepairedWithLosses ? verdict
                                                                                          : FileVerdict::NotRepaired;
}

FileOutcome OutcomeOf(const FileReport& report)
{
    FileOutcome outcome;
    outcome.losses = LossesOf(report);
    const FileVerdict verdict = VerdictWith(report, outcome.losses);
    // A Repaired verdict can still carry a detail, since LossWords also lists mended XML and
    // renamed parts that took nothing away.
    switch (verdict) {
    case FileVerdict::Repaired: Tell(outcome, verdict, LossWords(outcome.losses)); break;
    case FileVerdict::RepairedWithLosses: Tell(outcome, verdict, LossWords(outcome.losses)); break;
    case FileVerdict::NothingSalvaged:
        // An input of zero bytes gets its own words. Any other input reads, for example, "no part
        // of a presentation found", naming the kind the report detected.
        Tell(outcome, verdict,
             report.inputBytes == 0 ? std::string(words::kEmptyFile)
                                    : words::kNothingFoundStart + std::string(WordsOf(report.type.kind).document) +
                                          words::kNothingFoundEnd);
        break;
    case FileVerdict::NotRepaired:
    // VerdictWith never returns NotSaved, but both cases record a failure kind and are told as
    // NotRepaired with FailureWords as the detail.
    case FileVerdict::NotSaved:
        outcome.failure = report.openError != 0     ? FailureKind::OpenInput
                          : report.failures.empty() ? FailureKind::None
                                                    : KindOf(report.failures.front().kind);
        Tell(outcome, FileVerdict::NotRepaired, FailureWords(report));
        break;
    }
    return outcome;
}

// Tell then replaces whatever verdict, detail and sentence OutcomeOf gave for the empty report,
// leaving only its losses.
FileOutcome StoppedOutcome()
{
    // Nothing of it was salvaged: its losses are those of an empty report.
    FileOutcome outcome = OutcomeOf(FileReport{});
    outcome.failure = FailureKind::Stopped;
    Tell(outcome, FileVerdict::NotRepaired, words::kStopped);
    return outcome;
}

FileOutcome NoWorkRootOutcome(int error)
{
    // Built the same way as StoppedOutcome: empty losses, then the failure kind and the reason
    // words.
    FileOutcome outcome = OutcomeOf(FileReport{});
    outcome.failure = FailureKind::NoWorkRoot;
    Tell(outcome, FileVerdict::NotRepaired, words::kNoWorkRoot + ReasonWords(error));
    return outcome;
}

// Expects an outcome from OutcomeOf. The save's losses are joined to its detail before the
// keptExisting and written checks, so an existing container kept still shows them.
void AddSave(FileOutcome& outcome, const SaveReport& save, NameShown shown)
{
    // A repaired file's detail tells the XML it mended; only losses make it one with losses.
    std::string detail = outcome.detail;
    const std::string more = SaveLosses(save, shown);
    if (!more.empty())
        Add(detail, more);
    // Either side makes the outcome lossy. A Repaired outcome whose detail only lists mends stays
    // Repaired when the save lost nothing.
    const bool lossy = outcome.verdict == FileVerdict::RepairedWithLosses || !more.empty();
    Tell(outcome, lossy ? FileVerdict::RepairedWithLosses : FileVerdict::Repaired, detail);
    if (save.keptExisting) {
        outcome.container = words::kKeptExisting + shown(save.container.native());
        return;
    }
    if (!save.written) {
        outcome.failure = FailureKind::SaveFailed;
        // A failed write replaces the detail with the container's name and the reason. The losses
        // field still holds the repair's losses.
        Tell(outcome, FileVerdict::NotSaved, shown(save.container.native()) + ": " + ReasonWords(save.error));
        return;
    }
    // Reached only after a successful write. The note about a shorter name is appended to the
    // container text, not to the sentence.
    outcome.container = words::kSavedAs + shown(save.container.native());
    if (save.shortened)
        outcome.container += words::kShortened;
}

void AddContainerCheck(FileOutcome& outcome, const std::vector<LeftOutEntry>& leftOut)
{
    // Leaves outcomes that were not repaired untouched, and leaves everything untouched when
    // nothing would be left out.
    if (leftOut.empty() ||
        (outcome.verdict != FileVerdict::Repaired && outcome.verdict != FileVerdict::RepairedWithLosses))
        return;
    // Only a RepairedWithLosses detail is carried into the new detail. A Repaired outcome's detail
    // is replaced by the left-out count alone.
    std::string losses = outcome.verdict == FileVerdict::RepairedWithLosses ? outcome.detail : std::string();
    Add(losses, Count(leftOut.size(), words::kLeftOut));
    Tell(outcome, FileVerdict::RepairedWithLosses, losses);
}

void AddSaveStopped(FileOutcome& outcome)
{
    // Marks the outcome NotSaved with the failure kind Stopped. Its losses and container text are
    // not touched.
    outcome.failure = FailureKind::Stopped;
    Tell(outcome, FileVerdict::NotSaved, words::kStopped);
}

std::string VerdictWords(FileVerdict verdict)
{
    // Any value not listed reads as "not repaired".
    switch (verdict) {
    case FileVerdict::Repaired: return words::kRepaired;
    case FileVerdict::RepairedWithLosses: return words::kRepairedWithLosses;
    case FileVerdict::NothingSalvaged: return words::kNothingSalvaged;
    case FileVerdict::NotRepaired: return words::kNotRepaired;
    case FileVerdict::NotSaved: return words::kNotSaved;
    }
    return words::kNotRepaired;
}

std::string LossWords(const FileLosses& losses)
{
    // Items are added in a fixed order: the body, lost parts, checksum mismatches, removed parts,
    // replaced pictures, the stop, and then the mends.
    std::string text;
    const KindWords& kind = WordsOf(losses.kind);
    if (losses.bodyLost) {
        std::string body = kind.allLost;
        // For a text document with 2 placed pictures this reads "text replaced by an empty
        // paragraph and 2 paragraphs of surviving pictures".
        if (losses.picturesPlaced != 0)
            body += " and " + Count(losses.picturesPlaced, kind.placedOne, kind.placedMany);
        Add(text, body);
    } else if (losses.unitsKept != 0) {
        // For a presentation cut after 9 slides this reads "slides after slide 9 lost".
        Add(text, std::string(kind.units) + " after " + kind.unit + " " + std::to_string(losses.unitsKept) + " lost");
    }
    if (!losses.partsLost.empty())
        Add(text, Count(losses.partsLost.size(), words::kPartLost));
    if (!losses.checksumMismatches.empty())
        Add(text, Count(losses.checksumMismatches.size(), words::kChecksum));
    if (!losses.partsRemoved.empty())
        Add(text, Count(losses.partsRemoved.size(), words::kRemoved));
    if (!losses.picturesReplaced.empty())
        Add(text, Count(losses.picturesReplaced.size(), words::kReplaced));
    if (losses.stopped)
        Add(text, words::kExtractionStopped);
    if (const std::string mended = MendWords(losses); !mended.empty())
        Add(text, mended);
    return text;
}

std::string MendedPartWords(const FileLosses::MendedXml& part)
{
    // For a part with 2 faults that lost 1 character this gives "2 faults in content.xml mended (1
    // character of text removed)", with the part's name bytes passed through NameAsUtf8.
    return std::to_string(part.faults) + " " + words::kFaults[part.faults == 1 ? 0 : 1] + NameAsUtf8(part.part) +
           words::kMended + TakenWords(part.taken);
}

KindUnitWords UnitWordsOf(DocumentKind kind)
{
    const KindWords& kindWords = WordsOf(kind);
    // Presentation and Drawing both break to the shared return. Their empty unit is their own
    // unit, "slide" or "page", and placed pictures go on "page"/"pages".
    switch (kind) {
    case DocumentKind::Presentation: break;
    case DocumentKind::Text:
        return {kindWords.unit, kindWords.units, "paragraph", "paragraph", "paragraphs", kindWords.document};
    // A spreadsheet's built-in body holds a sheet, not a row, and it has no words for placed
    // pictures.
    case DocumentKind::Spreadsheet: return {kindWords.unit, kindWords.units, "sheet", "", "", kindWords.document};
    case DocumentKind::Drawing: break;
    }
    return {kindWords.unit, kindWords.units, kindWords.unit, "page", "pages", kindWords.document};
}

std::string BuiltInBodyWords(DocumentKind kind)
{
    // For a spreadsheet this gives "the built-in one-sheet template", and for a presentation "the
    // built-in one-slide template".
    return words::kBuiltInBodyStart + std::string(UnitWordsOf(kind).emptyUnit) + words::kBuiltInBodyEnd;
}

std::string DocumentTypeWords(DocumentType type)
{
    // Adds " template" only when the type is flagged as a template, giving for example "text
    // document template".
    return std::string(WordsOf(type.kind).document) + (type.isTemplate ? " template" : "");
}

std::string ReasonWords(int error)
{
    // kInputShrank is checked before any errno lookup, since it has its own fixed words rather
    // than system text.
    if (error == kInputShrank)
        return words::kInputShrank;
    // Only EMFILE gets advice added after the system's text.
    if (error == EMFILE)
        return platform::ErrorText(error) + words::kRaiseOpenFiles;
    return platform::ErrorText(error);
}

std::string WorkAreaFullWords(const std::filesystem::path& workFolder)
{
    // An unset or empty TMPDIR is taken as "/tmp".
    const char* set = std::getenv("TMPDIR");
    const std::string tmpDir = set != nullptr && *set != '\0' ? set : "/tmp";
    const std::string& folder = workFolder.native();
    // An empty work folder, or one whose path starts with the TMPDIR text, is treated as below
    // TMPDIR. Then the place shown is "TMPDIR=" plus its value, and the advice also suggests
    // moving TMPDIR.
    const bool belowTmpDir = folder.empty() || folder.starts_with(tmpDir);
    // The place comes from outside: a control character in it is shown, never printed.
    std::string place;
    // Outside TMPDIR the place shown is the work folder's parent. For example, a work folder
    // "/data/work/x" shows "/data/work" with "free some space there".
    for (const char c : belowTmpDir ? words::kTmpDir + tmpDir : workFolder.parent_path().native()) {
        static constexpr char kDigits[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and 0x7F become "\x" plus two lowercase hex digits, so a newline shows
        // as "\x0a". Bytes 0x80 and above are copied as they are.
        if (byte < 0x20 || byte == 0x7F)
            place += std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 15];
        else
            place += c;
    }
    return words::kWorkAreaFullStart + place + words::kWorkAreaFullEnd +
           (belowTmpDir ? words::kFreeSpaceOrTmpDir : words::kFreeSpace);
}

std::string LeftOutWords(int error)
{
    // The writer reuses these errno values as reasons with fixed meanings here, so they get their
    // own words instead of the system's text.
    switch (error) {
    case ENAMETOOLONG: return words::kNameTooLong;
    case EMFILE: return words::kContainerFull;
    case EFBIG: return words::kSourceTooLarge;
    }
    // Any other error value means the source file could not be read, followed by its ReasonWords.
    return words::kSourceUnread + ReasonWords(error);
}

std::string OpenErrorWords(int error)
{
    // EWOULDBLOCK is read as another program holding the input's lock, and it is told with what to
    // do about it.
    if (error == EWOULDBLOCK)
        return words::kLockedInput;
    // Both EISDIR and the platform's not-regular-file code get the same advice to choose the file
    // itself.
    if (error == EISDIR || error == platform::kNotRegularFile)
        return words::kNotAFile;
    return ReasonWords(error);
}
