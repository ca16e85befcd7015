// The --json report: one object per file with its outcome and what was salvaged.
#include "cli/JsonReport.h"

#include "cli/Outcome.h"
#include "engine/WorkArea.h"
#include "platform/Text.h"

#include <cstdio>

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

namespace {

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

const char* ContentStateText(ContentState state)
{
    switch (state) {
    case ContentState::Complete: return "complete";
    case ContentState::Partial: return "partial";
    case ContentState::Template: return "template";
    }
    return "template";
}

// Why a row left no file; empty for an extracted one.
const char* DropReason(EntryOutcome outcome)
{
    switch (outcome) {
    case EntryOutcome::Extracted: return "";
    case EntryOutcome::FolderOnly: return "folder";
    case EntryOutcome::DataPastEnd: return "data past the end of the file";
    case EntryOutcome::Damaged: return "damaged data";
    case EntryOutcome::IoFailed: return "input/output failure";
    case EntryOutcome::NoSpace: return "free-space reserve";
    case EntryOutcome::NotReached: return "stopped";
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

std::string EntryObject(const EntryReport& entry)
{
    std::string o = "{\"name\": " + JsonString(platform::ToUtf8(EntryNameText(entry.name)));
    o += ", \"method\": " + std::to_string(entry.method);
    o += ", \"compressedSize\": " + std::to_string(entry.compressedSize);
    o += ", \"uncompressedSize\": " + std::to_string(entry.uncompressedSize);
    o += ", \"foundBy\": " +
         JsonString(entry.source == EntrySource::CentralDirectory ? "central directory" : "local header");
    const bool extracted = entry.outcome == EntryOutcome::Extracted;
    o += ", \"outcome\": " + JsonString(extracted ? "extracted" : "dropped");
    if (!extracted)
        o += ", \"reason\": " + JsonString(DropReason(entry.outcome));
    o += ", \"checksum\": " + JsonString(ChecksumText(entry.checksum));
    return o + "}";
}

std::string FileObject(const ConsoleRow& row, std::size_t index, const ReportContext& context)
{
    std::string o = "{\"path\": " + JsonString(platform::ToUtf8(row.path));
    o += ", \"repaired\": " + std::string(Bool(row.repaired));
    const Outcome outcome = OutcomeOf(row, context.outDir.has_value());
    o += ", \"outcome\": " + JsonString(outcome.words);
    o += ", \"detail\": " + JsonString(outcome.detail);
    if (row.extraction) {
        const ExtractionReport& e = *row.extraction;
        o += ", \"entriesFound\": " + std::to_string(e.entriesFound);
        o += ", \"entriesExtracted\": " + std::to_string(e.entriesExtracted);
        o += ", \"entriesDropped\": " + std::to_string(e.entriesFound - e.entriesExtracted);
        o += ", \"contentXml\": " + JsonString(e.contentXmlSalvaged ? "salvaged" : "template");
        if (context.workFoldersKept)
            o += ", \"workFolder\": " +
                 JsonString(WorkFolderOf(context.workRoot, row.path, static_cast<int>(index)).string());
        else
            o += ", \"workFolder\": null";
        o += ", \"content\": {\"state\": " + JsonString(ContentStateText(e.content)) +
             ", \"slides\": " + std::to_string(e.contentSlides) + "}";
        o += ", \"checksumMismatches\": " + std::to_string(e.checksumMismatches);
        o += ", \"entries\": [";
        for (std::size_t i = 0; i < e.entries.size(); ++i)
            o += (i ? ", " : "") + EntryObject(e.entries[i]);
        o += "]";
    }
    if (context.outDir) {
        // The save job names the file it wrote; a file it never reached would have the plain name.
        const std::filesystem::path container =
            row.saved ? row.container : *context.outDir / platform::ToPath(u"NOVRAK_" + FileNameOf(row.path));
        o += ", \"container\": " + JsonString(container.string());
        o += ", \"saved\": " + std::string(Bool(row.saved.value_or(false)));
    }
    if (!row.messages.empty()) {
        o += ", \"messages\": [";
        for (std::size_t i = 0; i < row.messages.size(); ++i)
            o += (i ? ", " : "") + JsonString(row.messages[i]);
        o += "]";
    }
    return o + "}";
}

} // namespace

std::string JsonReport(const std::vector<ConsoleRow>& rows, const ReportContext& context)
{
    std::string out = "{\"interrupted\": " + std::string(Bool(context.interrupted)) + ", \"files\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += i ? ",\n  " : "\n  ";
        out += FileObject(rows[i], i, context);
    }
    out += rows.empty() ? "]}\n" : "\n]}\n";
    return out;
}
