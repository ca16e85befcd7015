// The command line of deckmend-cli.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What standard output carries.
enum class OutputMode
{
    Outcomes, // one line per file and a summary (the default)
    Log,      // the job log as the window shows it
    Json,     // one report at the end
};

struct CliOptions
{
    std::optional<std::filesystem::path> workDir; // keep the salvaged trees there
    std::optional<std::filesystem::path> outDir;  // save the repaired containers there
    bool media = false;                           // with outDir: also export the pictures
    OutputMode mode = OutputMode::Outcomes;
    bool quiet = false;     // only problems, no progress
    bool verbose = false;   // per-entry detail
    bool recursive = false; // folders given stand for the OpenDocument files below them
    bool noClobber = false; // keep an existing container instead of replacing it
    bool help = false;
    bool version = false;
    std::vector<std::string> files; // as given; "-" is standard input
};

// Parses argv; on a usage error returns nothing and sets error.
std::optional<CliOptions> ParseCliOptions(int argc, char** argv, std::string& error);

extern const char* const kCliUsage;   // the short usage printed with a usage error
extern const char* const kCliHelp;    // --help
extern const char* const kCliVersion; // --version
