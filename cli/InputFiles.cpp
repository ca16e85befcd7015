// Gathering a run's input files: arguments, folders taken recursively, standard input, odd names.
#include "cli/InputFiles.h"

#include "cli/Display.h"
#include "cli/StopSignals.h"
#include "engine/WorkArea.h"
#include "platform/FileSystem.h"
#include "platform/StaleTemporaries.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kStagingPrefix = "ImpTmp-cli-in-";
constexpr const char* kStdinName = "stdin.odp";

bool IsOdpName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix == ".odp";
}

void Walk(const fs::path& folder, std::vector<fs::path>& found, std::vector<std::string>& problems)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        problems.push_back(ShownName(folder.native()) + ": " + ec.message());
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            problems.push_back(ShownName(folder.native()) + ": " + ec.message());
            return;
        }
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            continue;
        if (fs::is_directory(status))
            Walk(it->path(), found, problems);
        else if (fs::is_regular_file(status) && IsOdpName(it->path().filename().native()))
            found.push_back(it->path());
    }
}

bool IsUtf8(const std::string& bytes)
{
    return platform::ToUtf8(platform::FromUtf8(bytes)) == bytes;
}

// The listed path of a file: absolute, with links resolved, as a file list shows it.
fs::path ListedPath(const std::string& argument)
{
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(argument, ec), ec);
    if (ec)
        path = fs::absolute(argument, ec);
    return path;
}

// Copies standard input into file, watching for a stop signal while it waits.
int CopyStandardInput(const fs::path& file)
{
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    platform::FileHandle handle(out);
    char buffer[1 << 16];
    for (;;) {
        if (StopSignal() != 0)
            return EINTR;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno;
            done += w;
        }
    }
}

// A name that is not UTF-8, read as ISO 8859-1 (as the log shows such names).
std::string Utf8NameOf(const std::string& bytes)
{
    return platform::ToUtf8(platform::WidenLatin1(bytes));
}

} // namespace

std::vector<fs::path> OdpFilesBelow(const fs::path& folder, std::vector<std::string>& problems)
{
    std::vector<fs::path> found;
    Walk(folder, found, problems);
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return found;
}

StagingFolder::~StagingFolder()
{
    if (!m_path.empty()) {
        DeleteFolderTree(m_path);
        ::rmdir(m_path.c_str());
    }
}

bool StagingFolder::Ensure(const fs::path& privateFolder, std::string& error)
{
    if (!m_path.empty())
        return true;
    std::string pattern = (privateFolder / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "folder for staged input in " + privateFolder.string() + ": " + platform::ErrorText(errno);
        return false;
    }
    m_path = pattern;
    if (const int rc = platform::OpenAndLockFolder(m_path, m_lock)) {
        error = m_path.string() + ": " + platform::ErrorText(rc);
        return false;
    }
    return true;
}

bool PlanFiles(const CliOptions& options, const fs::path& privateFolder, StagingFolder& staging,
               std::vector<PlannedFile>& planned, std::vector<std::string>& problems, std::string& error)
{
    std::vector<std::pair<std::string, std::string>> arguments; // path, shown
    for (const std::string& argument : options.files) {
        std::error_code ec;
        if (options.recursive && argument != "-" && fs::is_directory(argument, ec)) {
            const std::vector<fs::path> below = OdpFilesBelow(argument, problems);
            if (below.empty())
                problems.push_back(ShownName(argument) + ": no .odp file below it");
            for (const fs::path& file : below)
                arguments.emplace_back(file.native(), ShownName(file.native()));
        } else {
            arguments.emplace_back(argument, argument == "-" ? "standard input" : ShownName(argument));
        }
    }
    int stagedCount = 0;
    for (const auto& [argument, shown] : arguments) {
        PlannedFile plan;
        plan.file.shown = shown;
        if (argument == "-") {
            if (!staging.Ensure(privateFolder, error))
                return false;
            const fs::path file = staging.Path() / kStdinName;
            if (const int rc = CopyStandardInput(file)) {
                error = "standard input: " + platform::ErrorText(rc);
                return false;
            }
            plan.file.input = file;
        } else {
            const fs::path listed = ListedPath(argument);
            plan.file.input = listed;
            if (!IsUtf8(listed.native())) {
                // The jobs name files in UTF-8: reach this one through a UTF-8
                // name of our own, a link to the same file or else a copy.
                if (!staging.Ensure(privateFolder, error))
                    return false;
                const std::string original = listed.filename().native();
                const fs::path folder = staging.Path() / std::to_string(stagedCount++);
                const fs::path alias = folder / Utf8NameOf(original);
                std::error_code ec;
                fs::create_directory(folder, ec);
                if (::link(listed.c_str(), alias.c_str()) != 0)
                    (void)platform::CopyFile(listed, alias); // a failure shows when the repair reads it
                plan.file.input = alias;
                if (!IsUtf8(original)) {
                    plan.originalName = original;
                    plan.file.renamedAfterSave = true;
                }
            }
        }
        plan.file.listed = platform::FromPath(plan.file.input);
        planned.push_back(std::move(plan));
    }
    return true;
}

void RestoreOriginalNames(std::vector<ConsoleRow>& rows, const std::vector<PlannedFile>& planned, bool noClobber)
{
    for (std::size_t i = 0; i < rows.size() && i < planned.size(); ++i) {
        ConsoleRow& row = rows[i];
        const std::string& original = planned[i].originalName;
        if (original.empty() || !row.saved.value_or(false))
            continue;
        const fs::path folder = row.container.parent_path();
        const std::string written = row.container.filename().native();
        const std::string staged = Utf8NameOf(original);
        // "NOVRAK_" plus the staged name, numbered or not: keep what follows it.
        const std::string prefix = "NOVRAK_";
        std::string name = prefix + original;
        const std::string stagedStem = fs::path(staged).stem().native();
        if (written != prefix + staged && written.starts_with(prefix + stagedStem))
            name = prefix + fs::path(original).stem().native() + written.substr(prefix.size() + stagedStem.size());
        const fs::path target = folder / name;
        std::error_code ec;
        const int rc = noClobber ? platform::RenameNotReplacing(row.container, target)
                                 : platform::RenameReplacing(row.container, target);
        if (rc == EEXIST && noClobber) {
            row.saveError = ShownName(target.native()) + " exists";
            row.saved = false;
            fs::remove(row.container, ec);
            continue;
        }
        if (rc == 0)
            row.container = target;
        const std::string media = fs::path(written).native().substr(prefix.size()) + "_MediaContent";
        const std::string mediaTarget = name.substr(prefix.size()) + "_MediaContent";
        if (fs::is_directory(folder / media, ec) && !fs::exists(fs::symlink_status(folder / mediaTarget, ec)))
            ::rename((folder / media).c_str(), (folder / mediaTarget).c_str());
    }
}
