// One outcome per file, told the same everywhere: for a table of reports, the
// window's row description, the command line's line, the JSON report's outcome
// and detail, the exit status and the log's verdict line all say what the
// engine's outcome says, word for word, the unopenable file included. Where the
// system's words give no way out (no descriptors, a full work area, an empty
// file), the words say what to do.
#include "cli/JsonReport.h"
#include "cli/Outcome.h"
#include "engine/ReportLog.h"
#include "jobs/RepairJob.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The log lines a report makes, as text.
class LogLines final : public IJobLog
{
public:
    // Each call adds one UTF-8 line and its colour at the same index, so lines and colours always
    // stay the same length; the verdict test reads only the colours.
    void AppendLog(std::u16string_view text, ColorRef colour) override
    {
        lines.push_back(platform::ToUtf8(text));
        colours.push_back(colour);
    }
    std::vector<std::string> lines;
    std::vector<ColorRef> colours;
};

// The checksum is kept only for an Extracted entry; any other outcome forces Unknown, so a
// RemovedXml entry never carries a checksum, whatever is passed.
EntryReport Entry(const std::string& name, EntryOutcome outcome, ChecksumState checksum = ChecksumState::Matched)
{
    EntryReport entry;
    entry.name = name;
    entry.outcome = outcome;
    entry.checksum = outcome == EntryOutcome::Extracted ? checksum : ChecksumState::Unknown;
    return entry;
}

// A presentation salvaged whole: three entries back, its content complete.
FileReport Whole(DocumentKind kind = DocumentKind::Presentation)
{
    // Every case below starts from this report and changes a field or two, so this baseline must
    // itself give "repaired" and status 0.
    FileReport report;
    report.type.kind = kind;
    report.localHeaders = 3;
    report.workFolderMade = true;
    report.content = ContentState::Complete;
    report.contentSlides = 4;
    for (const char* name : {"mimetype", "content.xml", "styles.xml"})
        report.entries.push_back(Entry(name, EntryOutcome::Extracted));
    return report;
}

// The content stays complete, so a "not repaired" sentence for these cases can come only from the
// one LocalFailure added here, with its middle field left default.
FileReport Failed(LocalFailure::Kind kind, int error, const std::filesystem::path& workFolder = {})
{
    FileReport report = Whole();
    report.failures.push_back(LocalFailure{kind, {}, error});
    report.workFolder = workFolder;
    return report;
}

// Where the work area is unless a run chooses another place.
std::string TmpDir()
{
    // An unset TMPDIR and an empty one both fall back to /tmp; the "reserve" case builds its work
    // folder and its expected sentence from this same value, so it holds in any environment.
    const char* set = std::getenv("TMPDIR");
    return set != nullptr && *set != '\0' ? set : "/tmp";
}

struct Case
{
    const char* what;
    // A factory, called afresh on each run, so no two cases share one FileReport.
    std::function<FileReport()> report;
    std::string sentence; // what every front end says of it
    // Three values occur: 0 for repaired, 3 for repaired with losses, 1 for anything not repaired.
    int status;           // the exit status of a run of this file alone
};

const std::vector<Case>& Cases()
{
    // Built once, on the first call; the order of rows sets only the order in which they are
    // traced.
    static const std::vector<Case> cases = {
        {"whole", [] { return Whole(); }, "repaired", 0},
        {"cut content",
         [] {
             FileReport r = Whole();
             r.content = ContentState::Partial;
             // For partial content this field names the last unit kept: 9 in a presentation reads
             // "slides after slide 9 lost", and 209 in a spreadsheet (below) reads "rows after row
             // 209".
             r.contentSlides = 9;
             return r;
         },
         "repaired with losses: slides after slide 9 lost", 3},
        {"lost body, pictures placed",
         [] {
             FileReport r = Whole();
             r.content = ContentState::Template;
             // Three placed pictures are expected as "3 pages"; the text case with 1 expects "1
             // paragraph", so both the unit and the plural are checked.
             r.picturesPlaced = 3;
             return r;
         },
         "repaired with losses: slides replaced by an empty slide and 3 pages of surviving pictures", 3},
        {"lost text",
         [] {
             FileReport r = Whole(DocumentKind::Text);
             r.content = ContentState::Template;
             r.picturesPlaced = 1;
             return r;
         },
         "repaired with losses: text replaced by an empty paragraph and 1 paragraph of a surviving picture", 3},
        {"cut spreadsheet",
         [] {
             FileReport r = Whole(DocumentKind::Spreadsheet);
             r.content = ContentState::Partial;
             r.contentSlides = 209;
             return r;
         },
         "repaired with losses: rows after row 209 lost", 3},
        {"every kind of part lost",
         [] {
             FileReport r = Whole(DocumentKind::Drawing);
             // Each loss maps to one clause: DataPastEnd and Damaged count together as "2 parts
             // lost", the mismatched checksum as "damaged (checksum)", RemovedXml as "damaged part
             // removed", picturesReplaced and stopped as the last two clauses.
             r.entries.push_back(Entry("Pictures/a.png", EntryOutcome::DataPastEnd));
             r.entries.push_back(Entry("Pictures/b.png", EntryOutcome::Damaged));
             r.entries.push_back(Entry("settings.xml", EntryOutcome::Extracted, ChecksumState::Mismatched));
             r.entries.push_back(Entry("meta.xml", EntryOutcome::RemovedXml));
             r.picturesReplaced = {"Pictures/c.png"};
             r.stopped = true;
             return r;
         },
         "repaired with losses: 2 parts lost, 1 part damaged (checksum), 1 damaged part removed, 1 picture replaced "
         "by an empty one, stopped before every part was extracted",
         3},
        {"nothing of a container",
         [] {
             // It has no entries, but inputBytes is not zero and a kind is set, so the sentence
             // names the kind; the all-default "empty" case below keeps inputBytes at zero and
             // says the file is empty instead.
             FileReport r;
             r.type.kind = DocumentKind::Text;
             r.inputBytes = 4096;
             return r;
         },
         "nothing could be salvaged: no part of a text document found", 1},
        {"empty", [] { return FileReport{}; }, "nothing could be salvaged: the file is empty", 1},
        {"missing",
         [] {
             FileReport r;
             // ENOENT is expected in the system's own words, while EWOULDBLOCK in the next case
             // gets a sentence that says what to do.
             r.openError = ENOENT;
             return r;
         },
         "not repaired: could not be opened: No such file or directory", 1},
        {"locked",
         [] {
             FileReport r;
             r.openError = EWOULDBLOCK;
             return r;
         },
         "not repaired: could not be opened: it is locked by another program; close it there, then try again", 1},
        {"shrank", [] { return Failed(LocalFailure::Kind::ReadInput, kInputShrank); },
         "not repaired: it could not be read: the file became shorter while it was read", 1},
        {"no descriptors", [] { return Failed(LocalFailure::Kind::WorkFolder, EMFILE); },
         "not repaired: its work folder could not be created: Too many open files; raise the open-files limit "
         "(ulimit -n)",
         1},
        {"reserve", [] { return Failed(LocalFailure::Kind::NoSpace, ENOSPC, TmpDir() + "/tavrel-deckmend-0/w/a0"); },
         "not repaired: the work area's file system (TMPDIR=" + TmpDir() +
             ") is full; free some space there or set TMPDIR to another place",
         1},
        {"work folder elsewhere full",
         [] { return Failed(LocalFailure::Kind::WriteEntry, ENOSPC, "/var/work\n/talk.odp0"); },
         "not repaired: the work area's file system (/var/work\\x0a) is full; free some space there", 1},
        {"input unreadable", [] { return Failed(LocalFailure::Kind::ReadInput, ENOSPC); },
         "not repaired: it could not be read: No space left on device", 1},
        {"memory", [] { return Failed(LocalFailure::Kind::OutOfMemory, ENOMEM); }, "not repaired: out of memory", 1},
    };
    return cases;
}

// The outcome is computed once here, and every front end is then checked against this stored
// outcome.
FileResult ResultOf(const FileReport& report)
{
    FileResult result;
    result.file.given = result.file.shown = "talk.odp";
    result.reached = true;
    result.repair = report;
    result.outcome = OutcomeOf(report);
    return result;
}

nlohmann::json JsonOf(const FileResult& result)
{
    // The one-file report is written with a default context; ftell, taken after writing, gives its
    // length, and rewind is needed before fread, because the position is left at the end.
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    WriteJsonReport(file, {result}, ReportContext{});
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    // Only the first file's object is returned, since each call writes exactly one result.
    return nlohmann::json::parse(text)["files"][0];
}

void ExpectEveryFrontEndSays(const FileResult& result, const std::string& sentence, int status)
{
    const FileOutcome& outcome = result.outcome;
    // The same sentence is compared against the window row, the command line, the JSON outcome and
    // detail, and the exit status.
    EXPECT_EQ(outcome.sentence, sentence);
    // The window's row.
    const FileRow row = RowOf(outcome);
    EXPECT_EQ(platform::ToUtf8(row.description), sentence);
    // The mark is 1 exactly when the file was salvaged, and 0 otherwise.
    EXPECT_EQ(row.mark, outcome.Salvaged() ? 1 : 0);
    // The command line's line: the type between the name and the sentence for a repaired file.
    const std::string type = outcome.Salvaged() ? " (" + DocumentTypeWords(result.repair.type) + ")" : "";
    // Only a salvaged file gets its type words, for example "talk.odp (presentation): repaired"; a
    // failed file goes straight from its name to the sentence.
    EXPECT_EQ(OutcomeLine(result, false), "talk.odp" + type + ": " + sentence);
    // The JSON report: its outcome and detail make the sentence.
    const nlohmann::json file = JsonOf(result);
    const std::string detail = file["detail"];
    // The outcome alone when the detail is empty, otherwise joined by ": ", so "not repaired" and
    // "stopped" make "not repaired: stopped".
    EXPECT_EQ(file["outcome"].get<std::string>() + (detail.empty() ? "" : ": " + detail), sentence);
    EXPECT_EQ(file["repaired"], outcome.Salvaged());
    // The exit status.
    EXPECT_EQ(ExitStatusOf({result}), status);
}

TEST(OutcomeAgreement, EveryFrontEndTellsTheSameSentence)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const FileResult result = ResultOf(c.report());
        ExpectEveryFrontEndSays(result, c.sentence, c.status);
        // The log's verdict: the green line for a repaired file, red lines for each loss after it.
        LogLines log;
        // Green must appear if and only if the file was salvaged, and red if and only if the
        // verdict is not plain Repaired; a repair with losses therefore shows both colours, a
        // clean repair only green, and a failure only red.
        LogRepairOutcome(log, u"talk.odp", result.repair, result.outcome);
        const bool green = std::find(log.colours.begin(), log.colours.end(), kLogGreen) != log.colours.end();
        EXPECT_EQ(green, result.outcome.Salvaged());
        const bool red = std::find(log.colours.begin(), log.colours.end(), kLogRed) != log.colours.end();
        EXPECT_EQ(red, result.outcome.verdict != FileVerdict::Repaired);
    }
}

// A file the job stopped before its turn, and a save: the same one outcome.
TEST(OutcomeAgreement, StoppedAndSavedFilesToo)
{
    // A default result, never reached and with no repair, is expected to read "not repaired:
    // stopped" and to give status 1.
    FileResult stopped;
    stopped.file.given = stopped.file.shown = "talk.odp";
    ExpectEveryFrontEndSays(stopped, "not repaired: stopped", 1);
    EXPECT_EQ(RowOf(stopped.outcome).image, RowImageNotRepaired);

    // Names pass through unchanged, so the saved path appears verbatim in the expected lines.
    const NameShown plain = [](std::string_view bytes) { return std::string(bytes); };
    FileResult whole = ResultOf(Whole());
    SaveReport save;
    save.container = "out/NOVRAK_talk.odp";
    save.written = true;
    // A written save with nothing left out adds "; saved as" and the path, and leaves the status
    // at 0.
    AddSave(whole.outcome, save, plain);
    EXPECT_EQ(OutcomeLine(whole, false), "talk.odp (presentation): repaired; saved as out/NOVRAK_talk.odp");
    EXPECT_EQ(ExitStatusOf({whole}), 0);

    FileResult saved = ResultOf(Whole());
    // The same save object is changed step by step, so it still holds this left-out entry when it
    // is reused for the unwritten save below.
    save.leftOut.push_back(LeftOutEntry{"Pictures/huge.bin", EFBIG});
    AddSave(saved.outcome, save, plain);
    EXPECT_EQ(OutcomeLine(saved, false),
              "talk.odp (presentation): repaired with losses: 1 part left out of the container; saved as "
              "out/NOVRAK_talk.odp");
    // One left-out part turns "repaired" into "repaired with losses" and the status into 3.
    EXPECT_EQ(ExitStatusOf({saved}), 3);

    FileResult notSaved = ResultOf(Whole());
    save.written = false;
    save.error = EACCES;
    AddSave(notSaved.outcome, save, plain);
    // An unwritten save gives status 1; its sentence carries the path and the system's message,
    // and says nothing of the left-out entry that save still holds.
    ExpectEveryFrontEndSays(notSaved, "repaired but not saved: out/NOVRAK_talk.odp: Permission denied", 1);
}

} // namespace
