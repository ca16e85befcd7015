// The --json report: one object per file with its outcome and what was salvaged.
#include "cli/JsonReport.h"

#include "cli/Display.h"
#include "cli/JsonStream.h"
#include "cli/StopSignals.h"
#include "engine/ReportLog.h"
#include "engine/XmlMendWords.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::ordered_json;

// Two lowercase hex digits per byte, high half first: the byte 0xe9 gives "e9".
std::string Hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// A name or path as bytes: the text itself when it is UTF-8; otherwise the text
// with its bytes escaped ("caf\xe9.odp"), and under key + "Bytes" the bytes in hex.
void PutName(json& object, const char* key, const std::string& bytes)
{
    // UTF-8 names are written as they are. Otherwise "caf\xe9.odp" under "name" is joined by
    // "nameBytes": "636166e92e6f6470", which holds every byte of the name.
    if (platform::IsUtf8(bytes)) {
        object[key] = bytes;
        return;
    }
    object[key] = ShownName(bytes);
    object[std::string(key) + "Bytes"] = Hex(bytes);
}

// Whether a stop cut the report's lists short; once it has, it stays so.
class ListCut
{
public:
    explicit ListCut(const std::atomic<bool>* flag)
        : m_flag(flag)
    {
    }
    bool Now()
    {
        // The cut is sticky: once the flag has been seen set, later calls report a cut even if the
        // flag were cleared. A null flag never cuts.
        m_cut = m_cut || (m_flag != nullptr && m_flag->load(std::memory_order_relaxed));
        return m_cut;
    }
    bool Happened() const { return m_cut; }

private:
    const std::atomic<bool>* m_flag;
    bool m_cut = false;
};

// The cut is checked before each item, so a cut closes the array with what was already written and
// the text stays valid JSON. Because the ListCut is shared by all of a file's lists, once one list
// is cut the later ones come out empty.
void PutNameList(JsonStream& out, const std::vector<std::string>& names, ListCut& cut)
{
    out.Open('[');
    for (const std::string& name : names) {
        if (cut.Now())
            break;
        json item;
        PutName(item, "name", name);
        out.Put(item);
    }
    out.Close();
}

const char* ContentStateText(ContentState state)
{
    switch (state) {
    case ContentState::Complete: return "complete";
    case ContentState::Partial: return "partial";
    case ContentState::Template: return "template";
    }
    // Reached only for a value outside the listed states; the other switches below end with their
    // own fallback in the same way.
    return "template";
}

// Why a row left no file (or lost it again); empty for an extracted one.
const char* DropReason(EntryOutcome outcome)
{
    // Returns "folder" for FolderOnly too. EntryObject writes a reason for every entry that was
    // not extracted, folders included.
    switch (outcome) {
    case EntryOutcome::Extracted: return "";
    case EntryOutcome::FolderOnly: return "folder";
    case EntryOutcome::DataPastEnd: return "data past the end of the file";
    case EntryOutcome::Damaged: return "damaged data";
    case EntryOutcome::NotVerified: return "data does not match its central record";
    case EntryOutcome::NameClash: return "name cannot be a file here";
    case EntryOutcome::RemovedName: return "name no package may carry";
    case EntryOutcome::RemovedXml: return "not well-formed XML";
    case EntryOutcome::IoFailed: return "input/output failure";
    case EntryOutcome::NoSpace: return "free-space reserve";
    case EntryOutcome::NotReached: return "not reached";
    }
    return "";
}

const char* ChecksumText(ChecksumState state)
{
    switch (state) {
    case ChecksumState::Matched: return "matched";
    case ChecksumState::Mismatched: return "mismatched";
    case ChecksumState::Unknown: return "unknown";
    }
    return "unknown";
}

const char* FailureKind(LocalFailure::Kind kind)
{
    switch (kind) {
    case LocalFailure::Kind::ReadInput: return "read input";
    case LocalFailure::Kind::WorkFolder: return "work folder";
    case LocalFailure::Kind::WriteEntry: return "write entry";
    case LocalFailure::Kind::NoSpace: return "free-space reserve";
    case LocalFailure::Kind::Fallback: return "complete package";
    case LocalFailure::Kind::OutOfMemory: return "out of memory";
    }
    return "";
}

// Each entry is built as one small object and put on its own, so the whole list never stands in
// memory.
json EntryObject(const EntryReport& entry)
{
    json o;
    PutName(o, "name", entry.name);
    o["method"] = entry.method;
    o["compressedSize"] = entry.compressedSize;
    o["uncompressedSize"] = entry.uncompressedSize;
    // Any source other than the central directory is reported as "local header".
    o["foundBy"] = entry.source == EntrySource::CentralDirectory ? "central directory" : "local header";
    const bool extracted = entry.outcome == EntryOutcome::Extracted;
    // Many outcomes collapse into three: Damaged gives "lost" with reason "damaged data", while
    // FolderOnly gives "folder" with reason "folder".
    o["outcome"] = extracted ? "extracted" : entry.outcome == EntryOutcome::FolderOnly ? "folder" : "lost";
    if (!extracted)
        o["reason"] = DropReason(entry.outcome);
    o["checksum"] = ChecksumText(entry.checksum);
    return o;
}

void PutLosses(JsonStream& out, const FileLosses& losses, ListCut& cut)
{
    out.Open('{');
    // The keys differ from the fields: "slidesLost" takes bodyLost and "slidesKept" takes
    // unitsKept.
    out.Key("slidesLost");
    out.Put(losses.bodyLost);
    out.Key("slidesKept");
    out.Put(losses.unitsKept);
    out.Key("picturesPlaced");
    out.Put(losses.picturesPlaced);
    // The order here is the order in the output, and all four lists share the same cut.
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"partsLost", &losses.partsLost},
        {"checksumMismatches", &losses.checksumMismatches},
        {"partsRemoved", &losses.partsRemoved},
        {"picturesReplaced", &losses.picturesReplaced}};
    for (const auto& [key, names] : lists) {
        out.Key(key);
        PutNameList(out, *names, cut);
    }
    out.Key("stopped");
    out.Put(losses.stopped);
    out.Key("partsMended");
    // partsMended and partsRenamed are written in full, whatever the cut.
    out.Open('[');
    for (const FileLosses::MendedXml& part : losses.partsMended) {
        json item;
        PutName(item, "name", part.part);
        item["faults"] = part.faults;
        item["charactersRemoved"] = part.taken.characters;
        item["attributesRemoved"] = part.taken.attributes;
        out.Put(item);
    }
    out.Close();
    out.Key("partsRenamed");
    out.Put(losses.partsRenamed);
    out.Close();
}

// Each XML part that was not well-formed: its mends, or why it was given up.
void PutXmlParts(JsonStream& out, const FileReport& report)
{
    out.Open('[');
    for (const MendedPart& part : report.xmlParts) {
        out.Open('{');
        // The head is built as a small object and then copied member by member, so PutName's
        // "partBytes", when present, lands right after "part" and before "mended".
        json head;
        PutName(head, "part", part.path);
        head["mended"] = part.status == XmlMendStatus::Mended;
        // A reason is given only when the part was given up.
        if (part.status != XmlMendStatus::Mended)
            head["reason"] = XmlGiveUpWords(part.reason);
        for (const auto& [key, value] : head.items()) {
            out.Key(key);
            out.Put(value);
        }
        out.Key("mends");
        out.Open('[');
        // The mends are written whole, without checking the cut.
        for (const XmlMend& mend : part.mends) {
            out.Put(json{{"line", mend.line},
                         {"column", mend.column},
                         {"kind", XmlMendKindName(mend.kind)},
                         {"done", XmlMendWords(mend)},
                         {"charactersRemoved", mend.loss.characters},
                         {"attributesRemoved", mend.loss.attributes}});
        }
        out.Close();
        out.Close();
    }
    out.Close();
}

json RenamedArray(const FileReport& report)
{
    // Built whole in memory, and not subject to the cut.
    json renamed = json::array();
    for (const RenamedPart& part : report.renamed) {
        json item;
        PutName(item, "from", part.from);
        PutName(item, "to", part.to);
        renamed.push_back(std::move(item));
    }
    return renamed;
}

// The file's members in their order; "losses", "leftOut" and "entries", which
// grow with the file, are null here and written piece by piece by PutFile.
json FileObject(const FileResult& result, const ReportContext& context)
{
    const FileReport& report = result.repair;
    // ordered_json keeps insertion order, so the null placeholders fix where PutFile writes
    // "losses", "xmlParts", "leftOut" and "entries".
    json o;
    PutName(o, "path", result.file.given);
    const FileOutcome& outcome = result.outcome;
    o["outcome"] = VerdictWords(outcome.verdict);
    o["detail"] = outcome.detail;
    // "outcome" is the detailed verdict; "verdict" is the same verdict collapsed by Overall.
    o["verdict"] = VerdictWords(Overall(outcome.verdict));
    o["repaired"] = outcome.Salvaged();
    o["type"] = DocumentTypeName(report.type);
    std::size_t extracted = 0;
    // Folders count as dropped: 10 entries with 7 extracted and 1 folder give entriesDropped 3.
    for (const EntryReport& entry : report.entries)
        extracted += entry.outcome == EntryOutcome::Extracted ? 1 : 0;
    o["entriesFound"] = report.entries.size();
    o["entriesExtracted"] = extracted;
    o["entriesDropped"] = report.entries.size() - extracted;
    o["content"] = {{"state", ContentStateText(report.content)}, {"slides", report.contentUnits}};
    o["contentXml"] = report.content == ContentState::Template ? "template" : "salvaged";
    o["losses"] = nullptr;
    o["xmlParts"] = nullptr;
    o["renamed"] = RenamedArray(report);
    json failures = json::array();
    // A failure to open the input comes first, before the local failures.
    if (report.openError != 0)
        failures.push_back({{"kind", "open input"}, {"reason", OpenErrorWords(report.openError)}});
    for (const LocalFailure& failure : report.failures) {
        json f{{"kind", FailureKind(failure.kind)}, {"reason", ReasonWords(failure.error)}};
        if (!failure.entry.empty())
            PutName(f, "entry", failure.entry);
        failures.push_back(std::move(f));
    }
    o["failures"] = std::move(failures);
    // A path is written only when work folders are kept and this file made one; otherwise the
    // value is null, so the key is always present.
    if (context.workFoldersKept && report.workFolderMade)
        PutName(o, "workFolder", result.workFolder.native());
    else
        o["workFolder"] = nullptr;
    // Without an output folder, "container" and "saved" are left out altogether rather than set to
    // null. "saveError" appears only when a save result exists and was not written.
    if (context.outDir) {
        if (result.save) {
            PutName(o, "container", result.save->container.native());
            o["saved"] = result.save->written;
            o["containerShortened"] = result.save->shortened;
            if (!result.save->written)
                o["saveError"] = ReasonWords(result.save->error);
        } else {
            o["container"] = nullptr;
            o["saved"] = false;
        }
    }
    o["leftOut"] = nullptr;
    o["entries"] = nullptr;
    return o;
}

void PutFile(JsonStream& out, const FileResult& result, const ReportContext& context)
{
    // All plain members are built first; here the four placeholders are replaced by streamed
    // output, and everything else is dumped as built.
    const json members = FileObject(result, context);
    // A new ListCut per file reads the shared flag afresh, so "cut" marks a file only when one of
    // its lists was checked after the flag was set; a file whose lists are all empty never gets
    // it.
    ListCut cut(context.cutLists);
    out.Open('{');
    for (const auto& [key, value] : members.items()) {
        out.Key(key);
        if (key == "losses") {
            PutLosses(out, result.outcome.losses, cut);
        } else if (key == "leftOut") {
            out.Open('[');
            for (const LeftOutEntry& refused : result.leftOut) {
                if (cut.Now())
                    break;
                json item;
                PutName(item, "name", refused.name);
                item["reason"] = LeftOutWords(refused.error);
                out.Put(item);
            }
            out.Close();
        } else if (key == "xmlParts") {
            PutXmlParts(out, result.repair);
        } else if (key == "entries") {
            out.Open('[');
            for (const EntryReport& entry : result.repair.entries) {
                if (cut.Now())
                    break;
                out.Put(EntryObject(entry));
            }
            out.Close();
        } else {
            out.Put(value);
        }
    }
    if (cut.Happened()) {
        // "cut" comes last, after "entries", because only then is it known.
        out.Key("cut");
        out.Put(true);
    }
    out.Close();
}

} // namespace

// The members come in a fixed order: version, files, interrupted, signal. The stream needs each
// Key to be followed by exactly one Open or Put.
void WriteJsonReport(std::FILE* out, const std::vector<FileResult>& results, const ReportContext& context)
{
    JsonStream report(out);
    report.Open('{');
    report.Key("version");
    report.Put(kJsonReportVersion);
    report.Key("files");
    report.Open('[');
    for (const FileResult& result : results)
        PutFile(report, result, context);
    report.Close();
    // Told last, so a stop that came while the report was written is told too.
    const int signal = context.stopSignal();
    report.Key("interrupted");
    report.Put(signal != 0);
    report.Key("signal");
    // The signal's name when a stop came, and null otherwise, so "signal" is always present.
    report.Put(signal != 0 ? json(SignalName(signal)) : json(nullptr));
    report.Close();
    // Writes only a final line break; out is not flushed here.
    report.End();
}
