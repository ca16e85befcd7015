// Gathering a run's input files: arguments, folders taken recursively, standard input, odd names.
#include "cli/InputFiles.h"

#include "cli/Display.h"
#include "cli/StopSignals.h"
#include "engine/DocumentType.h"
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

// Ensure appends "XXXXXX" to this prefix for mkdtemp, which replaces those six characters, so each
// run gets its own staging folder inside the private folder.
constexpr const char* kStagingPrefix = "ImpTmp-cli-in-";
// One fixed name: because the copy is opened with O_EXCL, a second "-" in the same run finds the
// file already there and fails with EEXIST.
constexpr const char* kStdinName = "stdin.odp";

// A name with an extension of the OpenDocument family, in any case.
bool IsDocumentName(const std::string& name)
{
    return DocumentTypeOfName(name).has_value();
}

// Depth first, in the order the directory yields its entries; DocumentFilesBelow sorts afterwards.
// A folder that cannot be read is reported and ends only its own walk, keeping what was found
// elsewhere.
void Walk(const fs::path& folder, std::vector<fs::path>& found, std::vector<std::string>& problems)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        problems.push_back(ShownName(folder.native()) + ": " + ec.message());
        return;
    }
    // A stop signal ends the walk quietly, leaving found partial with no problem added.
    for (const fs::directory_iterator end; it != end && StopSignal() == 0; it.increment(ec)) {
        if (ec) {
            problems.push_back(ShownName(folder.native()) + ": " + ec.message());
            return;
        }
        // symlink_status does not follow links, so a link, even to a folder, is neither walked nor
        // listed; an entry whose status cannot be read is skipped without a problem.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            continue;
        if (fs::is_directory(status))
            Walk(it->path(), found, problems);
        else if (fs::is_regular_file(status) && IsDocumentName(it->path().filename().native()))
            found.push_back(it->path());
    }
}

// The listed path of a file: absolute, with links resolved, as a file list shows it.
fs::path ListedPath(const std::string& argument)
{
    std::error_code ec;
    // weakly_canonical resolves links in the part that exists and keeps a missing tail as written;
    // if it fails, the plain absolute path is used unresolved.
    fs::path path = fs::weakly_canonical(fs::absolute(argument, ec), ec);
    if (ec)
        path = fs::absolute(argument, ec);
    return path;
}

// Copies standard input into file, watching for a stop signal while it waits.
int CopyStandardInput(const fs::path& file)
{
    // O_EXCL and O_NOFOLLOW refuse anything already at that name, and 0600 limits the copy to its
    // owner. Returns an errno value, or 0 on success.
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    platform::FileHandle handle(out);
    char buffer[1 << 16];
    for (;;) {
        if (StopSignal() != 0)
            return EINTR;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The 200 ms timeout lets a stop be seen while standard input sits idle; a timeout or a
        // failed poll just goes round again.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        // write may take only part of the chunk, so it is called again until done reaches n.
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

} // namespace

std::vector<fs::path> DocumentFilesBelow(const fs::path& folder, std::vector<std::string>& problems)
{
    std::vector<fs::path> found;
    Walk(folder, found, problems);
    // Sorting by bytes gives the same order whatever order the file system lists entries in:
    // "B.odp" comes before "a.odp", because 0x42 is below 0x61.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return found;
}

StagingFolder::~StagingFolder()
{
    // m_lock is destroyed only after this body runs, so it is still held while the folder is
    // removed.
    if (!m_path.empty()) {
        DeleteFolderTree(m_path);
        ::rmdir(m_path.c_str());
    }
}

bool StagingFolder::Ensure(const fs::path& privateFolder, std::string& error)
{
    // Later calls reuse the folder, so every "-" of a run stages into the same one.
    if (!m_path.empty())
        return true;
    std::string pattern = (privateFolder / (std::string(kStagingPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "folder for staged input in " + privateFolder.string() + ": " + platform::ErrorText(errno);
        return false;
    }
    // Set before locking, so the destructor removes the folder even when the lock fails.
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
    // Folders are expanded here first. "-" is never taken as a folder, and is_directory follows a
    // link given as an argument, so a linked folder named on the command line is walked.
    for (const std::string& argument : options.files) {
        std::error_code ec;
        if (options.recursive && argument != "-" && fs::is_directory(argument, ec)) {
            const std::vector<fs::path> below = DocumentFilesBelow(argument, problems);
            if (below.empty())
                problems.push_back(ShownName(argument) + ": no OpenDocument file below it");
            for (const fs::path& file : below)
                arguments.emplace_back(file.native(), ShownName(file.native()));
        } else {
            arguments.emplace_back(argument, argument == "-" ? "standard input" : ShownName(argument));
        }
    }
    for (const auto& [argument, shown] : arguments) {
        PlannedFile plan;
        plan.shown = shown;
        if (argument == "-") {
            // Standard input is read here, in argument order; a failure returns false with planned
            // holding only the earlier files.
            if (!staging.Ensure(privateFolder, error))
                return false;
            const fs::path file = staging.Path() / kStdinName;
            if (const int rc = CopyStandardInput(file)) {
                error = "standard input: " + platform::ErrorText(rc);
                return false;
            }
            plan.input = file;
            plan.given = "standard input";
            plan.fileName = kStdinName;
        } else {
            // fileName comes from the resolved path, so an argument that links to /tmp/real.odp
            // gives "real.odp".
            plan.input = ListedPath(argument);
            plan.given = argument;
            plan.fileName = plan.input.filename().native();
        }
        planned.push_back(std::move(plan));
    }
    return true;
}
