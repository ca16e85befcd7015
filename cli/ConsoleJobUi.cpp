// The job interface in a terminal: log lines, outcomes, progress and messages of a run.
#include "cli/ConsoleJobUi.h"

#include "cli/Display.h"
#include "cli/Outcome.h"
#include "engine/JobLog.h"
#include "engine/WorkArea.h"
#include "platform/Text.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The ticker thread wakes at this interval to redraw the progress line, so a running phase is
// redrawn about five times a second.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// These ANSI sequences wrap a coloured log line; kReset brings the terminal back to its default
// colour.
constexpr const char* kGreen = "\033[32m";
constexpr const char* kRed = "\033[31m";
constexpr const char* kReset = "\033[0m";

// Log texts end their lines with "\r\n"; a terminal wants "\n".
std::string TerminalText(std::u16string_view text)
{
    std::string out;
    // Each '\r' is dropped wherever it stands, so "x\r\n" prints as "x\n".
    for (const char c : platform::ToUtf8(text)) {
        if (c != '\r')
            out += c;
    }
    return out;
}

// The detail of a red line: its text after the message, without the line end.
std::string DetailAfter(std::u16string_view message, std::u16string_view prefix)
{
    // Callers have already checked that message starts with prefix. For prefix + "name" +
    // kReasonEnd the result is "name"; without the line end it is the same.
    std::u16string_view rest = message.substr(prefix.size());
    if (rest.ends_with(joblog::kReasonEnd))
        rest.remove_suffix(joblog::kReasonEnd.size());
    return platform::ToUtf8(rest);
}

// Newer extraction reports carry more counts; read them when they are there.
template <class R>
std::size_t FailedIo(const R& r)
{
    // The requires-expression is checked at compile time, so a report type without the member
    // compiles to a plain 0.
    if constexpr (requires { r.entriesFailedIo; })
        return r.entriesFailedIo;
    else
        return 0;
}
template <class R>
std::size_t DroppedForSpace(const R& r)
{
    // When a report carries both members, entriesDroppedForSpace is the one read.
    if constexpr (requires { r.entriesDroppedForSpace; })
        return r.entriesDroppedForSpace;
    else if constexpr (requires { r.entriesOverReserve; })
        return r.entriesOverReserve;
    else
        return 0;
}
template <class R>
bool Stopped(const R& r)
{
    if constexpr (requires { r.stopped; })
        return r.stopped;
    else
        return false;
}

// An entry name as extraction writes it below the work folder: "\" separates
// folders, colons go, empty, "." and ".." components are dropped.
std::string CleanEntryName(const std::u16string& name)
{
    std::string out;
    std::string component;
    // A component is kept only when it is non-empty and not "." or "..", and kept components are
    // joined with "/". For example, a\:b/./c/ gives "a", then "b" once the colon is dropped, then
    // "." which is skipped, then "c": the result is "a/b/c".
    auto flush = [&] {
        if (!component.empty() && component != "." && component != "..")
            out += (out.empty() ? "" : "/") + component;
        component.clear();
    };
    for (const char c : platform::ToUtf8(name)) {
        if (c == '/' || c == '\\')
            flush();
        else if (c != ':')
            component += c;
    }
    flush();
    return out;
}

bool NamesAFolder(const std::u16string& name)
{
    // An empty name is not a folder; only a trailing separator makes one.
    return !name.empty() && (name.back() == u'/' || name.back() == u'\\');
}

bool IsPresentationPart(const std::string& name)
{
    // The set is built once and matched against cleaned names, so an entry written as
    // META-INF\manifest.xml matches too.
    static const std::set<std::string> parts = {"content.xml",  "styles.xml", "meta.xml",
                                                "settings.xml", "mimetype",   "META-INF/manifest.xml"};
    return parts.count(name) != 0;
}

// Bytes this process has read so far, reads at an offset included.
std::uint64_t BytesRead()
{
    // On Linux the rchar line counts the bytes passed through read calls. When the file cannot be
    // read or has no such line, the result is 0.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

std::uint64_t TreeSize(const fs::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    // The walk shares one error code, so the first error ends it and the total so far is returned.
    // Symlinks are not counted.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            total += it->file_size(ec);
    }
    return total;
}

std::string Megabytes(std::uint64_t bytes)
{
    char text[32];
    // Megabytes are decimal: 1,234,567 bytes print as "1.2".
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

int TerminalColumns()
{
    // The width is that of the terminal on standard error; a failing ioctl, or a width of 20
    // columns or fewer, gives 80.
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

} // namespace

std::string PlainTextOfMarkup(std::u16string_view markup)
{
    std::string out;
    const std::string text = platform::ToUtf8(markup);
    // A tag runs from '<' to the next '>' and is skipped; text outside tags is copied byte for
    // byte. For example, "a<b>x</b><br>c" becomes "ax\nc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find('>', i);
        // A '<' with no closing '>' is not a tag: the rest is copied as it stands.
        if (end == std::string::npos) {
            out += text.substr(i);
            break;
        }
        // The match is exact and case-sensitive, so "<br/>" or "<BR>" is dropped without a line
        // break.
        if (text.compare(i, end - i + 1, "<br>") == 0)
            out += '\n';
        i = end;
    }
    return out;
}

ConsoleJobUi::ConsoleJobUi(std::vector<ConsoleFile> files, ConsoleOutput output)
    : m_output(output)
{
    // The rows are filled before the ticker starts, because the ticker reads shared state from its
    // own thread.
    for (auto& file : files) {
        ConsoleRow row;
        row.path = std::move(file.listed);
        row.shown = std::move(file.shown);
        row.input = std::move(file.input);
        row.renamedAfterSave = file.renamedAfterSave;
        m_rows.push_back(std::move(row));
    }
    if (m_output.progress)
        m_ticker = std::thread([this] { Ticker(); });
}

ConsoleJobUi::~ConsoleJobUi()
{
    // The stop flag is set under the mutex and the ticker is woken, so its wait ends at once
    // instead of running out its interval; join then waits for the thread.
    if (m_ticker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopTicker = true;
        }
        m_tick.notify_all();
        m_ticker.join();
    }
}

void ConsoleJobUi::SetSaveInputs(std::u16string destination, bool media, bool replaceExisting)
{
    m_destination = std::move(destination);
    m_media = media;
    m_replaceExisting = replaceExisting;
}

ConsoleRow* ConsoleJobUi::Current()
{
    // There is no current row between FilePath calls after ReadDestination or NoteRepairOutcome,
    // which set the index to -1.
    if (m_currentRow < 0 || m_currentRow >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(m_currentRow)];
}

int ConsoleJobUi::FileCount()
{
    return static_cast<int>(m_rows.size());
}

std::u16string ConsoleJobUi::FilePath(int row)
{
    // Switching to another row is the moment the job has moved on: the row whose block ended is
    // reported first, after the job has set its mark.
    FlushPending();
    m_currentRow = row;
    return m_rows.at(static_cast<std::size_t>(row)).path;
}

int ConsoleJobUi::RepairedMark(int row)
{
    return m_rows.at(static_cast<std::size_t>(row)).mark;
}

void ConsoleJobUi::SetFileRow(int row, int image)
{
    ConsoleRow& r = m_rows.at(static_cast<std::size_t>(row));
    r.image = image;
    // A fresh image clears the row's mark.
    r.mark = 0;
}

void ConsoleJobUi::SetRepairedMark(int row, int value)
{
    ConsoleRow& r = m_rows.at(static_cast<std::size_t>(row));
    r.mark = value;
    // Once ReadDestination has begun the save phase, marks still change mark but leave repaired as
    // the repair job set it.
    if (!m_savePhase)
        r.repaired = value == 1;
}

void ConsoleJobUi::FlushPending()
{
    // The pending row is reported at most once, because the index is reset to -1 every time.
    if (m_pendingRow >= 0 && m_pendingRow < static_cast<int>(m_rows.size()))
        ReportRow(m_rows[static_cast<std::size_t>(m_pendingRow)]);
    m_pendingRow = -1;
}

void ConsoleJobUi::NoteLogLine(ConsoleRow& row, std::u16string_view message)
{
    using namespace joblog;
    // The message is the log line with the row's path already stripped. Lines that open a phase
    // give the progress total: the input's size for scanning and extracting, and the size of the
    // salvaged tree for saving.
    if (message == kFileIsOpen) {
        std::error_code ec;
        StartPhase(Phase::Scanning, fs::file_size(row.input, ec));
    } else if (message == kFileIsExtracted) {
        std::error_code ec;
        StartPhase(Phase::Extracting, fs::file_size(row.input, ec));
    } else if (message == kSavingStarts) {
        StartPhase(Phase::Saving, TreeSize(WorkFolderOf(GetWorkRoot(), row.path, m_currentRow)));
    } else if (message == kNothingSalvaged) {
        row.nothingSalvaged = true;
    } else if (message == kSlidesLost) {
        row.slidesLost = true;
    } else if (message == kEntriesNotWritten) {
        row.notWrittenCompletely = true;
    } else if (message == kExtractionStopped) {
        row.extractionStopped = true;
    } else if (message == kRepairStopped || message == kSaveStopped) {
        row.stopped = true;
    } else if (message.starts_with(kEntryLeftOut)) {
        // Each such line counts once and adds one detail line, so repeated lines are counted
        // again.
        ++row.leftOut;
        row.detail.push_back("left out of the container: " + DetailAfter(message, kEntryLeftOut));
    } else if (message.starts_with(kPictureNotCopied)) {
        ++row.picturesNotCopied;
        row.detail.push_back("picture not copied: " + DetailAfter(message, kPictureNotCopied));
    } else if (message.starts_with(kMediaFolderUnusable)) {
        row.mediaProblem = DetailAfter(message, kMediaFolderUnusable);
    } else if (message.starts_with(kContainerNotWritten)) {
        row.saveError = DetailAfter(message, kContainerNotWritten);
    } else if (message.starts_with(kWorkFolderFailed)) {
        // A later error line overwrites an earlier one; the last one wins.
        row.repairError = "its work folder could not be created: " + DetailAfter(message, kWorkFolderFailed);
    } else if (message.starts_with(kNoWorkRoot)) {
        row.repairError = "there is no work folder: " + DetailAfter(message, kNoWorkRoot);
    }
}

void ConsoleJobUi::AppendLog(std::u16string_view text, ColorRef colour)
{
    ConsoleRow* row = Current();
    std::u16string kept;
    // Only lines that begin with the current row's path are read for its outcome.
    if (row != nullptr && text.starts_with(row->path)) {
        NoteLogLine(*row, text.substr(row->path.size()));
        // A file --no-clobber held back is not "not Repaired": say what happened.
        if (row->kept && text.substr(row->path.size()) == joblog::kNotRepairedCannotSave) {
            kept = row->path + u" is not saved: " + platform::FromPath(row->container) +
                   u" exists and --no-clobber keeps it" + std::u16string(joblog::kReasonEnd);
            text = kept;
            colour = kLogBlack;
        }
    }
    // The separator ends a row's block in every output mode; only the printing below is limited to
    // Log mode.
    if (row != nullptr && text == joblog::Separator())
        EndOfBlock(*row);
    if (m_output.mode != OutputMode::Log)
        return;
    std::string line = TerminalText(text);
    // Any colour other than black and green prints as red.
    if (m_output.colours && colour != kLogBlack) {
        // The colour ends before the line break, so the next line starts plain.
        const bool ended = !line.empty() && line.back() == '\n';
        if (ended)
            line.pop_back();
        line = std::string(colour == kLogGreen ? kGreen : kRed) + line + kReset + (ended ? "\n" : "");
    }
    std::lock_guard lock(m_mutex);
    PrintLocked(line);
}

void ConsoleJobUi::PrintLocked(const std::string& text)
{
    // After one failed write, standard output stays silent for the rest of the run.
    if (!m_stdoutOpen)
        return;
    // The progress line on standard error is cleared first, so a shared terminal never mixes the
    // two.
    ClearProgressLine();
    std::fputs(text.c_str(), stdout);
    // A reader that went away (the end of "| head") ends the printing, never the job.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        m_stdoutOpen = false;
}

void ConsoleJobUi::PrintLine(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    PrintLocked(line + "\n");
}

// A file's block is over: its outcome is known once the last job that
// concerns it has written its block.
void ConsoleJobUi::EndOfBlock(ConsoleRow& row)
{
    StartPhase(Phase::Idle, 0);
    // With a save to follow, repair blocks report nothing, nor do save blocks of rows renamed
    // after saving; Finish reports those rows.
    if (m_output.saving && (!m_savePhase || row.renamedAfterSave))
        return;
    // The repair job marks the file after its block: report it once the job
    // has moved on.
    m_pendingRow = static_cast<int>(&row - m_rows.data());
}

// Outcome lines come in the order of the list: a row is printed once it and
// every row before it are done.
void ConsoleJobUi::ReportRow(ConsoleRow& row)
{
    row.ready = true;
    // For example, with rows 0, 1 and 2, a finished row 1 waits; when row 0 is done, rows 0 and 1
    // print together, and row 2 prints later.
    while (m_nextReport < m_rows.size() && m_rows[m_nextReport].ready)
        PrintOutcome(m_rows[m_nextReport++]);
}

void ConsoleJobUi::PrintOutcome(ConsoleRow& row)
{
    // Finish calls ReportRow on every row, so this guard keeps each outcome to one print.
    if (row.reported)
        return;
    row.reported = true;
    // In Json mode a row is only marked here; nothing goes to standard output.
    if (m_output.mode == OutputMode::Json)
        return;
    if (m_output.mode == OutputMode::Outcomes) {
        // With --quiet a repaired file prints nothing, not even its verbose detail.
        if (m_output.quiet && OutcomeOf(row, m_output.saving).verdict == Verdict::Repaired)
            return;
        PrintLine(OutcomeLine(row, m_output.saving, m_output.colours));
    }
    if (m_output.verbose) {
        for (const std::string& detail : row.detail)
            PrintLine("  " + detail);
        for (const std::string& message : row.messages)
            PrintLine("  message: " + message);
    }
}

void ConsoleJobUi::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_phase = Phase::Idle;
        ClearProgressLine();
    }
    FlushPending();
    // Every row is marked ready, so every line not yet printed comes out in list order.
    for (ConsoleRow& row : m_rows)
        ReportRow(row);
}

void ConsoleJobUi::StartPhase(Phase phase, std::uint64_t total)
{
    if (!m_output.progress)
        return;
    std::lock_guard lock(m_mutex);
    m_phase = phase;
    m_phaseTotal = total;
    // Progress counts from the bytes read at this moment, so reads of earlier phases are not
    // shown.
    m_phaseBase = BytesRead();
    m_phaseStart = std::chrono::steady_clock::now();
    const ConsoleRow* row = Current();
    const char* verb = phase == Phase::Scanning ? "scanning" : phase == Phase::Extracting ? "extracting" : "saving";
    m_phaseName = std::string(verb) + " " + (row ? row->shown : std::string());
    // An Idle phase is never drawn, so its name does not matter; the line is simply cleared.
    if (phase == Phase::Idle)
        ClearProgressLine();
}

void ConsoleJobUi::Ticker()
{
    // The mutex is held except while waiting, so DrawProgress runs under the lock.
    std::unique_lock lock(m_mutex);
    while (!m_stopTicker) {
        m_tick.wait_for(lock, kProgressInterval);
        if (!m_stopTicker && m_phase != Phase::Idle)
            DrawProgress();
    }
}

// One line: what is done to which file, a bar, bytes done of the total and
// an estimate of the time left. Never wider than the terminal.
void ConsoleJobUi::DrawProgress()
{
    // The bytes done are capped at the total. The time left is elapsed × remaining ÷ done: 2 s for
    // 10 MB of 50 MB gives 2 × 40 ÷ 10 = 8 s. The estimate only shows after half a second, while 0
    // < done < total.
    const std::uint64_t done = std::min(BytesRead() - m_phaseBase, m_phaseTotal);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_phaseStart).count();
    std::string figures = "  " + Megabytes(done) + "/" + Megabytes(m_phaseTotal) + " MB";
    if (done > 0 && m_phaseTotal > done && seconds > 0.5) {
        const double left = seconds * static_cast<double>(m_phaseTotal - done) / static_cast<double>(done);
        figures += "  ~" + std::to_string(static_cast<long>(left + 0.5)) + " s left";
    }
    // One column is left free so the line never wraps.
    const int columns = TerminalColumns() - 1;
    constexpr int kBar = 20;
    std::string bar;
    if (m_phaseTotal > 0) {
        // Because done never exceeds the total, filled stays between 0 and 20; 10 MB of 50 MB
        // gives four '#' and sixteen '.'.
        const int filled = static_cast<int>(kBar * done / m_phaseTotal);
        bar = "  [" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(kBar - filled), '.') + "]";
    }
    std::string name = m_phaseName;
    const int room = columns - static_cast<int>(bar.size() + figures.size());
    // The bar goes when fewer than 10 columns would remain; the name goes when 3 or fewer would
    // remain.
    if (room < 10)
        bar.clear();
    const int nameRoom = columns - static_cast<int>(bar.size() + figures.size());
    if (nameRoom <= 3)
        name.clear();
    else if (static_cast<int>(name.size()) > nameRoom) {
        // Cut at a character boundary.
        std::size_t cut = static_cast<std::size_t>(nameRoom - 3);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to a
        // character's first byte before "..." is added.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut) + "...";
    }
    // "\r" returns to the first column and ESC[K erases the rest, so each drawing covers the last.
    std::fprintf(stderr, "\r\033[K%s%s%s", name.c_str(), bar.c_str(), figures.c_str());
    std::fflush(stderr);
    m_progressShown = true;
}

void ConsoleJobUi::ClearProgressLine()
{
    // This runs with m_mutex held, and clears only a line that was drawn.
    if (m_progressShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_progressShown = false;
    }
}

DestinationText ConsoleJobUi::ReadDestination()
{
    // This call begins the save phase. No row is current until FilePath picks one, and an empty
    // destination is flagged in the second field.
    m_savePhase = true;
    m_currentRow = -1;
    return DestinationText{m_destination, m_destination.empty()};
}

bool ConsoleJobUi::ReadMediaSwitch()
{
    return m_media;
}

int ConsoleJobUi::Message(std::u16string_view text, unsigned style)
{
    std::string line = "deckmend-cli: ";
    if (ConsoleRow* row = Current()) {
        line += row->shown + ": ";
        // The message is also kept on the row, for the outcome line and --verbose.
        row->messages.push_back(platform::ToUtf8(text));
    }
    line += platform::ToUtf8(text);
    // In the default output the file's outcome line carries the message.
    if (m_output.mode != OutputMode::Outcomes || Current() == nullptr) {
        std::lock_guard lock(m_mutex);
        ClearProgressLine();
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // Nothing in a terminal run asks a question; a question is answered No.
    return style == kStyleQuestionYesNo ? kAnswerNo : kAnswerOk;
}

void ConsoleJobUi::CompletionNotice(std::u16string_view text)
{
    // Only Log mode without --quiet shows the notice, as plain text on standard error.
    if (m_output.mode != OutputMode::Log || m_output.quiet)
        return;
    std::lock_guard lock(m_mutex);
    ClearProgressLine();
    std::fprintf(stderr, "%s\n", PlainTextOfMarkup(text).c_str());
}

void ConsoleJobUi::ReportExtraction(const ExtractionReport& report)
{
    ConsoleRow* row = Current();
    if (row == nullptr)
        return;
    // The extra counts come from the helpers above and are 0 when the report type lacks them.
    row->extraction = report;
    row->entriesFailedIo = FailedIo(report);
    row->entriesDroppedForSpace = DroppedForSpace(report);
    row->extractionStopped = row->extractionStopped || Stopped(report);
    // The entry table and the work folder are still this file's: see what each
    // entry became and which pictures are empty stand-ins.
    const fs::path folder = WorkFolderOf(GetWorkRoot(), row->path, m_currentRow);
    std::set<std::string> entries;
    for (std::size_t i = 0; i < EntryCount(); ++i) {
        const std::u16string name = EntryName(i);
        const std::string clean = CleanEntryName(name);
        // Folder rows and names that clean to nothing are counted but are not entries.
        if (NamesAFolder(name) || clean.empty()) {
            ++row->folderRows;
            continue;
        }
        row->presentationParts = row->presentationParts || IsPresentationPart(clean);
        entries.insert(clean);
        if (!m_output.verbose)
            continue;
        std::error_code ec;
        // In verbose mode, an entry whose file is missing from the work folder counts as lost.
        const auto size = fs::file_size(folder / clean, ec);
        row->detail.push_back(ec ? "lost: " + ShownName(clean)
                                 : "salvaged: " + ShownName(clean) + " (" + std::to_string(size) + " bytes)");
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Only zero-byte regular files are looked at. A zero-byte file that the entry table names
        // is a salvaged empty entry; for example, one at Pictures/b.png that no entry names counts
        // as a placeholder.
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->file_size(ec) != 0)
            continue;
        // generic_string uses "/", the separator CleanEntryName produces, so the two names compare
        // directly.
        const std::string relative = it->path().lexically_relative(folder).generic_string();
        if (entries.count(relative) == 0) {
            ++row->placeholders;
            if (m_output.verbose)
                row->detail.push_back("empty stand-in for a lost picture: " + ShownName(relative));
        }
    }
    if (m_output.verbose && !report.contentXmlSalvaged)
        row->detail.push_back("content.xml: the built-in one-slide template");
    // In Log mode the detail prints right away and is then cleared, so PrintOutcome does not print
    // it again.
    if (m_output.verbose && m_output.mode == OutputMode::Log) {
        for (const std::string& detail : row->detail)
            PrintLine("  " + detail);
        row->detail.clear();
    }
}

void ConsoleJobUi::ReportSave(bool saved, const std::filesystem::path& container)
{
    // A save report with no current row is ignored.
    if (ConsoleRow* row = Current()) {
        row->saved = saved;
        row->container = container;
    }
}

void ConsoleJobUi::NoteRepairOutcome()
{
    // Every row's repaired flag is taken again from its mark, for rows the save never reached as
    // well.
    for (ConsoleRow& row : m_rows)
        row.repaired = row.mark == 1;
    FlushPending();
    m_currentRow = -1;
}
