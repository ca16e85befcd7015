// Parsing deckmend-cli's command line: long and short options, values, and the usage text.
#include "cli/CliOptions.h"

#include <array>
#include <string_view>

#ifndef DECKMEND_VERSION
// Used only when the build defines no DECKMEND_VERSION, so the version line below always has text.
#define DECKMEND_VERSION "0.1"
#endif

// The bracketed summary names every short option in kOptions except -h and -V.
const char* const kCliUsage = "usage: deckmend-cli [-o DIR [-m]] [-w DIR] [-r] [-n] [-q|-v] [-l|-j] FILE...\n"
                              "Try 'deckmend-cli --help' for more information.\n";

// Adjacent string literals join DECKMEND_VERSION into this one constant at compile time.
const char* const kCliVersion = "deckmend-cli (Tavrel Deckmend) " DECKMEND_VERSION "\n";

const char* const kCliHelp = "usage: deckmend-cli [OPTION]... FILE...\n"
                             "Repairs damaged OpenDocument files: presentations, text documents,\n"
                             "spreadsheets and drawings (.odp .odt .ods .odg, templates .otp .ott .ots\n"
                             ".otg). Without --out it only checks what can be salvaged; with --out DIR\n"
                             "it saves DIR/NOVRAK_<name>. A FILE of - reads a damaged file from standard\n"
                             "input (taken for a presentation unless its parts say otherwise).\n"
                             "\n"
                             "  -o, --out=DIR       save the repaired files into DIR (made when missing)\n"
                             "  -m, --media         also copy the pictures to DIR/<name>_MediaContent\n"
                             "  -n, --no-clobber    keep an existing NOVRAK_ file instead of replacing it\n"
                             "  -r, --recursive     repair every OpenDocument file below the folders given\n"
                             "  -w, --work-dir=DIR  keep the salvaged trees in DIR (empty or new)\n"
                             "  -q, --quiet         print only the files with problems; no progress\n"
                             "  -v, --verbose       add what happened to each part of each file\n"
                             "  -l, --log           print the job log as the window shows it\n"
                             "  -j, --json          print one JSON report instead\n"
                             "  -h, --help          print this help and exit\n"
                             "  -V, --version       print the version and exit\n"
                             "\n"
                             "Exit status:\n"
                             "  0    every file repaired with nothing lost (and saved, with --out)\n"
                             "  3    every file repaired (and saved), some with losses\n"
                             "  1    a file could not be repaired or saved\n"
                             "  2    usage error, or the run could not start\n"
                             "  130  stopped by Ctrl+C (128 + signal number: 143 SIGTERM, 129 SIGHUP)\n"
                             "\n"
                             "Outcomes go to standard output; messages and progress to standard error.\n"
                             "Colour on a terminal unless NO_COLOR is set or TERM is dumb.\n"
                             "See deckmend-cli(1) for more.\n";

namespace {

// shortName is also the key that Apply switches on, so each entry needs a distinct letter and a
// case there.
struct OptionSpec
{
    char shortName;
    std::string_view longName;
    bool takesValue;
};

// Only "out" and "work-dir" take values; ParseCliOptions reads them after "=", from the rest of a
// short bundle, or from the next argument.
constexpr std::array kOptions = {
    OptionSpec{'o', "out", true},         OptionSpec{'w', "work-dir", true},   OptionSpec{'m', "media", false},
    OptionSpec{'n', "no-clobber", false}, OptionSpec{'r', "recursive", false}, OptionSpec{'q', "quiet", false},
    OptionSpec{'v', "verbose", false},    OptionSpec{'l', "log", false},       OptionSpec{'j', "json", false},
    OptionSpec{'h', "help", false},       OptionSpec{'V', "version", false},
};

// Linear scan; a character not listed gives nullptr, which the caller reports as an unknown
// option.
const OptionSpec* FindShort(char c)
{
    for (const OptionSpec& o : kOptions)
        if (o.shortName == c)
            return &o;
    return nullptr;
}

// Long options may be shortened to any unambiguous prefix, as with getopt_long.
const OptionSpec* FindLong(std::string_view name, std::string& error)
{
    // An exact name returns at once even when it also prefixes a longer name; otherwise a second
    // prefix match fails. For example, "--v" prefixes both "verbose" and "version" and is
    // ambiguous, while "--rec" finds only "recursive". An empty name, as in "--=x", prefixes every
    // entry and is also reported as ambiguous.
    const OptionSpec* found = nullptr;
    for (const OptionSpec& o : kOptions) {
        if (o.longName == name)
            return &o;
        if (o.longName.starts_with(name)) {
            if (found != nullptr) {
                error = "option --" + std::string(name) + " is ambiguous";
                return nullptr;
            }
            found = &o;
        }
    }
    // error is written only on failure; a successful lookup leaves it untouched.
    if (found == nullptr)
        error = "unknown option --" + std::string(name);
    return found;
}

// Flags only ever set a field to true, so repeating one changes nothing; the only failures are an
// empty folder or mixing --log with --json.
bool Apply(CliOptions& options, const OptionSpec& entry, const std::string& value, std::string& error)
{
    switch (entry.shortName) {
    case 'o':
    case 'w':
        // An empty value comes from "--out=" or from an empty next argument; a missing next
        // argument is caught earlier by next().
        if (value.empty()) {
            error = "--" + std::string(entry.longName) + " needs a folder";
            return false;
        }
        (entry.shortName == 'o' ? options.outDir : options.workDir) = std::filesystem::path(value);
        return true;
    case 'm': options.media = true; return true;
    case 'n': options.noClobber = true; return true;
    case 'r': options.recursive = true; return true;
    case 'q': options.quiet = true; return true;
    case 'v': options.verbose = true; return true;
    case 'h': options.help = true; return true;
    case 'V': options.version = true; return true;
    case 'l':
    case 'j': {
        const OutputMode mode = entry.shortName == 'l' ? OutputMode::Log : OutputMode::Json;
        // mode starts as Outcomes, so "-l -l" passes, but --json after --log, or --log after
        // --json, fails.
        if (options.mode != OutputMode::Outcomes && options.mode != mode) {
            error = "--log and --json exclude each other";
            return false;
        }
        options.mode = mode;
        return true;
    }
    }
    return false;
}

} // namespace

// Arguments are read left to right, and parsing stops at the first problem, so error names the
// earliest bad option and nullopt is returned.
std::optional<CliOptions> ParseCliOptions(int argc, char** argv, std::string& error)
{
    CliOptions options;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is shorter than two characters and so stays a file name (standard input);
        // after "--" every argument is a file even if it starts with '-'.
        if (onlyFiles || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // The value of an option: after "=" or in the next argument.
        auto next = [&](const OptionSpec& entry, std::string& value) {
            // It advances i past the consumed argument so the outer loop does not read it again;
            // the message mentions a folder because only folder-taking options call it.
            if (i + 1 >= argc) {
                error = "--" + std::string(entry.longName) + " needs a folder";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            // For example, with "--work-dir=/tmp/w", equals is 10, so name is substr(2, 8) =
            // "work-dir" and value becomes "/tmp/w".
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionSpec* entry = FindLong(name, error);
            if (entry == nullptr)
                return std::nullopt;
            std::string value;
            if (equals != std::string::npos) {
                if (!entry->takesValue) {
                    error = "--" + std::string(entry->longName) + " takes no value";
                    return std::nullopt;
                }
                value = arg.substr(equals + 1);
            } else if (entry->takesValue && !next(*entry, value)) {
                return std::nullopt;
            }
            if (!Apply(options, *entry, value, error))
                return std::nullopt;
            continue;
        }
        // Short options, bundled ("-mq") or with a value attached ("-oDIR").
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const OptionSpec* entry = FindShort(arg[k]);
            if (entry == nullptr) {
                error = std::string("unknown option -") + arg[k];
                return std::nullopt;
            }
            std::string value;
            // A value-taking letter takes the rest of the argument, or else the next argument.
            // Setting k to the end stops the letters after it from being read as options, so
            // "-mqo/tmp" sets media and quiet and sets outDir to "/tmp".
            if (entry->takesValue) {
                if (k + 1 < arg.size())
                    value = arg.substr(k + 1);
                else if (!next(*entry, value))
                    return std::nullopt;
                k = arg.size();
            }
            if (!Apply(options, *entry, value, error))
                return std::nullopt;
        }
    }
    // Help and version skip every check below, so "-h" or "-V" on their own parse without any
    // file.
    if (options.help || options.version)
        return options;
    if (options.quiet && options.verbose) {
        error = "--quiet and --verbose exclude each other";
        return std::nullopt;
    }
    // An unset outDir means nothing will be saved, so the save-only options --media and
    // --no-clobber are refused.
    if (options.media && !options.outDir) {
        error = "--media goes with --out";
        return std::nullopt;
    }
    if (options.noClobber && !options.outDir) {
        error = "--no-clobber goes with --out";
        return std::nullopt;
    }
    if (options.files.empty()) {
        error = "no file given";
        return std::nullopt;
    }
    // Only "-" counts toward this limit, so "a.odp - -" fails here while any number of named files
    // is fine.
    int stdinCount = 0;
    for (const std::string& file : options.files)
        stdinCount += file == "-";
    if (stdinCount > 1) {
        error = "standard input (-) can be given once";
        return std::nullopt;
    }
    return options;
}
