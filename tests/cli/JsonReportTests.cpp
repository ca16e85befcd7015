// The --json report when a stop cuts it short: still whole JSON, every file
// given, the lists ending where the stop came, the stop told last.

#include "cli/JsonReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

using Json = nlohmann::json;

// A stream into a string that sets a flag once it has taken cutAfter bytes, as
// a stop signal would while the report is written.
struct CuttingSink
{
    std::string text;
    std::size_t cutAfter = 0;
    std::atomic<bool> cut{false};
};

std::string WriteThrough(CuttingSink& sink, const std::vector<FileResult>& results, int signal)
{
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
        auto& s = *static_cast<CuttingSink*>(cookie);
        s.text.append(data, size);
        if (s.text.size() >= s.cutAfter)
            s.cut.store(true);
        return static_cast<ssize_t>(size);
    };
    std::FILE* out = fopencookie(&sink, "w", functions);
    std::setvbuf(out, nullptr, _IONBF, 0);
    WriteJsonReport(out, results, ReportContext{false, std::nullopt, [signal] { return signal; }, &sink.cut});
    std::fclose(out);
    return sink.text;
}

// A repaired file with count entries, every tenth of them lost.
FileResult Repaired(const std::string& path, int count)
{
    FileResult result;
    result.file.given = path;
    result.file.shown = path;
    result.file.fileName = path;
    result.reached = true;
    result.repair.workFolderMade = true;
    result.repair.content = ContentState::Complete;
    for (int i = 0; i < count; ++i) {
        EntryReport entry;
        entry.name = "Pictures/" + std::to_string(i) + ".png";
        entry.outcome = i % 10 == 0 ? EntryOutcome::Damaged : EntryOutcome::Extracted;
        result.repair.entries.push_back(entry);
    }
    result.outcome = OutcomeOf(result.repair);
    return result;
}

// How much of a list a report gives.
enum class Given
{
    None,
    Some,
    All,
};

Given HowMuch(const Json& list, std::size_t whole)
{
    return list.empty() ? Given::None : list.size() == whole ? Given::All : Given::Some;
}

TEST(JsonReport, AStopWhileItIsWrittenEndsItsListsAndKeepsItWhole)
{
    const std::vector<FileResult> results = {Repaired("a.odp", 2000), Repaired("b.odp", 50)};
    struct Case
    {
        std::size_t cutAfter; // bytes written when the stop comes
        int signal;
        Given aLost; // of a.odp's 200 lost parts (listed before its entries)
        Given aEntries;
    };
    for (const Case& c :
         {Case{std::size_t(-1), 0, Given::All, Given::All}, Case{0, SIGTERM, Given::None, Given::None},
          Case{8'000, SIGINT, Given::Some, Given::None}, Case{40'000, SIGHUP, Given::All, Given::Some}}) {
        CuttingSink sink;
        sink.cutAfter = c.cutAfter;
        const Json report = Json::parse(WriteThrough(sink, results, c.signal));
        ASSERT_EQ(report["files"].size(), 2u) << "every file is given, cut or not";
        const Json& a = report["files"][0];
        const Json& b = report["files"][1];
        EXPECT_EQ(a["path"], "a.odp");
        EXPECT_EQ(a["entriesFound"], 2000) << "counts are whole";
        EXPECT_EQ(HowMuch(a["losses"]["partsLost"], 200), c.aLost) << c.cutAfter;
        EXPECT_EQ(HowMuch(a["entries"], 2000), c.aEntries) << c.cutAfter;
        const bool cut = c.signal != 0;
        EXPECT_EQ(a.value("cut", false), cut) << c.cutAfter;
        EXPECT_EQ(b["path"], "b.odp");
        EXPECT_EQ(HowMuch(b["entries"], 50), cut ? Given::None : Given::All);
        EXPECT_EQ(b.value("cut", false), cut);
        EXPECT_EQ(report["interrupted"], cut);
        EXPECT_EQ(report["signal"], c.signal == 0         ? Json(nullptr)
                                    : c.signal == SIGTERM ? Json("SIGTERM")
                                    : c.signal == SIGINT  ? Json("SIGINT")
                                                          : Json("SIGHUP"));
        EXPECT_EQ(report["version"], kJsonReportVersion);
    }
}

} // namespace
