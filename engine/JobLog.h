// The texts of the job log: each file line is the file's listed path followed by
// one of these messages.
#pragma once

#include "platform/ColorRef.h"

#include <string>
#include <string_view>
#include <vector>

namespace joblog {

inline constexpr std::u16string_view kFileIsOpen = u" file is open....\r\n";
inline constexpr std::u16string_view kFileIsExtracted = u" file is extracted....\r\n";
inline constexpr std::u16string_view kFileIsClosed = u" file is closed....\r\n";

// Input and output failures of the scan and of extraction, each one red line: the
// listed path, then for one entry kEntry and the entry's name, then one of these,
// then the reason (the system's text, or kInputShrank; after kLeftOutForSpace,
// which file system is full) and kReasonEnd.
inline constexpr std::u16string_view kEntry = u" entry ";
inline constexpr std::u16string_view kCouldNotBeRead = u" could not be read: ";
inline constexpr std::u16string_view kCouldNotBeWritten = u" could not be written: ";
inline constexpr std::u16string_view kLeftOutForSpace = u" was left out, as ";
inline constexpr std::u16string_view kReasonEnd = u"....\r\n";

inline constexpr std::u16string_view kPreviewAvailable = u" preview of file is available....\r\n";
inline constexpr std::u16string_view kRepaired = u"  Repaired....\r\n";
inline constexpr std::u16string_view kExtractionFailed = u" extraction of file failed....\r\n";
inline constexpr std::u16string_view kRepairStopped =
    u" file is not extracting as process has been stop by the user.... \r\n";
inline constexpr std::u16string_view kNotRepaired = u" not Repaired....\r\n";
inline constexpr std::u16string_view kRepairCompleted = u"Repairing process completed....\r\n";
inline constexpr std::u16string_view kSavingStarts = u" saving of file starts....\r\n";
inline constexpr std::u16string_view kNoMediaContent = u" no media content is present in the file....\r\n";
inline constexpr std::u16string_view kMediaDone = u" Media extration is done....\r\n";
inline constexpr std::u16string_view kSavingDone = u" saving of file done....\r\n";
inline constexpr std::u16string_view kSavingFailed = u" saving of file failed....\r\n";
// Lines of the save job beyond the catalogue: the file path, one of these, then
// the detail named in the comment, and kReasonEnd.
inline constexpr std::u16string_view kSavedAs = u" is saved as "; // black; the container written
inline constexpr std::u16string_view kSavedAsShorter =
    u" is saved under a shorter name, as its own is too long for a file name: "; // black; the container written
inline constexpr std::u16string_view kMediaSavedIn = u" media content is in ";   // black; the media folder used
inline constexpr std::u16string_view kContainerNotWritten = u" container could not be written: "; // red; the reason
inline constexpr std::u16string_view kContainerKept =
    u" is not saved, as a file of its name exists and is kept: ";                              // black; the file
inline constexpr std::u16string_view kEntryLeftOut = u" entry left out of the container: ";    // red; name (reason)
inline constexpr std::u16string_view kMediaFolderUnusable = u" media folder cannot be used: "; // red; folder: reason
inline constexpr std::u16string_view kPictureNotCopied = u" picture could not be copied: ";    // red; name: reason
inline constexpr std::u16string_view kNotRepairedCannotSave = u" cannot be saved,as it is not Repaired.\r\n";
inline constexpr std::u16string_view kSaveStopped =
    u" file is not saving as process has been stop by the user.... \r\n";
inline constexpr std::u16string_view kNotSaved = u" not saved....\r\n";
inline constexpr std::u16string_view kSaveCompleted = u"Saving processing completed....\r\n";

// Outcomes the lines above do not tell: a file with nothing to salvage, a work
// folder that could not be made or filled, slides lost to the template. Each
// follows the file's path.
// The kind's words fill the gaps: " nothing could be salvaged, the file holds no
// entry of a presentation....", " its slides could not be salvaged: the
// repaired file opens as one empty slide...." (a spreadsheet's rows, one empty sheet).
inline constexpr std::u16string_view kNothingSalvaged = u" nothing could be salvaged, the file holds no entry of a ";
inline constexpr std::u16string_view kUnitsLostStart = u" its ";
inline constexpr std::u16string_view kUnitsLostMiddle =
    u" could not be salvaged: the repaired file opens as one empty ";
inline constexpr std::u16string_view kLineEnd = u"....\r\n";
inline constexpr std::u16string_view kEntriesNotWritten =
    u" could not be written completely: the repaired file lacks the entries named above....\r\n";
inline constexpr std::u16string_view kExtractionStopped =
    u" extraction was stopped by the user: the repaired file lacks the entries not yet extracted....\r\n";
// A content.xml cut by damage whose first units were kept: the path, a blank,
// their number, the kind's unit ("slides", "rows" …), then this.
inline constexpr std::u16string_view kUnitsKept = u" kept, the rest was lost....\r\n";
// Followed by the entries' names, ", " between them, and kReasonEnd; past the
// first ten names, kMoreEntries, their number, kMoreEntriesEnd.
inline constexpr std::u16string_view kChecksumMismatch =
    u" entries did not match their checksum and were kept as they are, they may show damage: ";
inline constexpr std::u16string_view kMoreEntries = u" and ";
inline constexpr std::u16string_view kMoreEntriesEnd = u" more";
// Losses of a repaired file beyond the lines above; each followed by the
// entries' names, ", " between them (past the first ten, kMoreEntries, their
// number, kMoreEntriesEnd), and kReasonEnd.
inline constexpr std::u16string_view kPartsLost = u" entries could not be salvaged, the repaired file lacks them: ";
inline constexpr std::u16string_view kPartsRemoved =
    u" entries were damaged beyond use and were removed from the repaired file: ";
inline constexpr std::u16string_view kPicturesReplaced =
    u" pictures were lost and the repaired file shows them empty: ";
// The pictures of a lost body: the path, a blank, their number, then " picture
// the lost slides held was placed on a page of its own...." or " pictures the
// lost slides held were placed on pages of their own....", with the kind's
// units and what a picture is placed on (a text document's paragraphs).
inline constexpr std::u16string_view kPicturePlacedStart = u" picture the lost ";
inline constexpr std::u16string_view kPicturesPlacedStart = u" pictures the lost ";
inline constexpr std::u16string_view kPicturePlacedMiddle = u" held was placed on a ";
inline constexpr std::u16string_view kPicturesPlacedMiddle = u" held were placed on ";
inline constexpr std::u16string_view kPicturePlacedEnd = u" of its own....\r\n";
inline constexpr std::u16string_view kPicturesPlacedEnd = u" of their own....\r\n";
// An XML part mended in place: the path, a blank, the part's mends in the
// outcome's words ("2 faults in content.xml mended"), kMendsStart, each mend's
// place and what was done, kMendsBetween between them (past the first ten,
// kMoreEntries, their number, kMoreEntriesEnd), and kReasonEnd. Black; red when
// the mends took away text or an attribute.
inline constexpr std::u16string_view kMendsStart = u": ";
inline constexpr std::u16string_view kMendsBetween = u"; ";
// Followed by each old name, kRenamedTo and its new name, ", " between them, and kReasonEnd.
inline constexpr std::u16string_view kRenamed = u" entries were given the names XML can carry that refer to them: ";
inline constexpr std::u16string_view kRenamedTo = u" to ";
// Failures of this machine that are no entry's: followed by the reason and kReasonEnd.
inline constexpr std::u16string_view kPackageNotCompleted = u" its work folder could not be completed: ";
inline constexpr std::u16string_view kOutOfMemory = u" could not be repaired, as memory ran out....\r\n";
// Followed by the system's reason and kReasonEnd.
inline constexpr std::u16string_view kWorkFolderFailed = u" its work folder could not be created: ";
inline constexpr std::u16string_view kNoWorkRoot = u" cannot be repaired, there is no work folder: ";

// 85 asterisks: the end of a file's block.
std::u16string Separator();
// 64 underscores and an empty line: the end of a job.
std::u16string Rule();

} // namespace joblog

// Colours of log lines.
constexpr ColorRef kLogBlack = 0x00000000;
constexpr ColorRef kLogGreen = 0x00009900;
constexpr ColorRef kLogRed = 0x000000FF;

struct LogLine
{
    std::u16string text;
    ColorRef colour = kLogBlack;
};

// Where the job log's lines go: the window's log pane, or a terminal.
class IJobLog
{
public:
    virtual ~IJobLog() = default;
    virtual void AppendLog(std::u16string_view text, ColorRef colour) = 0;
    // Several lines in order, at once (a window takes them in one trip to its thread).
    virtual void AppendLines(const std::vector<LogLine>& lines)
    {
        for (const LogLine& line : lines)
            AppendLog(line.text, line.colour);
    }
};

// Keeps the lines written to it, to be handed over at once.
class LogLines final : public IJobLog
{
public:
    void AppendLog(std::u16string_view text, ColorRef colour) override
    {
        m_lines.push_back(LogLine{std::u16string(text), colour});
    }
    const std::vector<LogLine>& Lines() const { return m_lines; }
    // Appends the lines kept to log in one call, and forgets them.
    void HandTo(IJobLog& log)
    {
        if (!m_lines.empty())
            log.AppendLines(m_lines);
        m_lines.clear();
    }

private:
    std::vector<LogLine> m_lines;
};

// Appends the file's path and the message in the colour.
void AppendFileLine(IJobLog& log, std::u16string_view path, std::u16string_view message, ColorRef colour);
