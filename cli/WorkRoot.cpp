// Choosing, locking and clearing up the folders a terminal run works in.
#include "cli/WorkRoot.h"

#include "engine/Leftovers.h"
#include "platform/FileSystem.h"
#include "platform/StaleTemporaries.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Names the folder only for PreparePrivateFolder's error: TMPDIR when set and not empty, else
// /tmp, with a suffix of the real user id.
std::string PrivateFolderName()
{
    const char* base = std::getenv("TMPDIR");
    const std::filesystem::path folder = (base != nullptr && *base != '\0') ? base : "/tmp";
    return (folder / ("tavrel-deckmend-" + std::to_string(::getuid()))).string();
}

bool FolderIsEmpty(const std::filesystem::path& folder)
{
    bool empty = true;
    (void)platform::EnumerateFolder(folder, [&empty](const platform::FolderEntry&) {
        empty = false;
        return false;
    });
    return empty;
}

bool Lock(const std::filesystem::path& root, platform::FileHandle& lock, std::string& error)
{
    const int rc = platform::OpenAndLockFolder(root, lock);
    // EWOULDBLOCK means the lock is held elsewhere, so the message names another run rather than a
    // system error.
    if (rc == EWOULDBLOCK)
        error = root.string() + " is in use by another run of deckmend-cli";
    else if (rc != 0)
        error = root.string() + ": " + platform::ErrorText(rc);
    return rc == 0;
}

} // namespace

bool PreparePrivateFolder(std::filesystem::path& folder, std::string& error)
{
    platform::Path temp;
    if (const int rc = platform::PrivateTempFolder(temp)) {
        error = "private temporary folder " + PrivateFolderName() + ": " + platform::ErrorText(rc) +
                " (it must be a folder of your own, not a link; set TMPDIR to choose another place)";
        return false;
    }
    folder = temp;
    return true;
}

bool TakeWorkRoot(const CliOptions& options, const std::filesystem::path& privateFolder, std::filesystem::path& root,
                  platform::FileHandle& lock, std::string& error)
{
    std::error_code ec;
    if (!options.workDir) {
        // mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700,
        // never reusing a name that exists.
        std::string pattern = (privateFolder / (std::string(kCommandLineFolderPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = "work folder in " + privateFolder.string() + ": " + platform::ErrorText(errno);
            return false;
        }
        root = pattern;
        return Lock(root, lock, error);
    }
    root = std::filesystem::absolute(*options.workDir, ec);
    // "link/" would reach the folder through the link: the link itself is looked at.
    while (!root.has_filename() && root.has_relative_path())
        root = root.parent_path();
    struct stat info = {};
    // lstat does not follow the link, so a link itself is refused; when lstat fails, as for a
    // missing path, the checks below decide.
    if (::lstat(root.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        error = "--work-dir must not be a symbolic link: " + root.string() + " is one; give the folder itself";
        return false;
    }
    if (platform::KindOf(root) == platform::PathKind::Missing) {
        // Missing parents are made too.
        std::filesystem::create_directories(root, ec);
        if (ec) {
            error = root.string() + ": " + ec.message();
            return false;
        }
    }
    const std::string mustBeEmpty =
        "--work-dir " + root.string() +
        ": must be an empty folder or not yet exist, since the work area is cleared before a repair";
    // Checked again after creation: a file or anything else that is not a folder at the path is
    // refused.
    if (platform::KindOf(root) != platform::PathKind::Folder) {
        error = mustBeEmpty;
        return false;
    }
    // Locked before it is looked into, so a run that holds it is named as such.
    if (!Lock(root, lock, error))
        return false;
    // Emptiness is checked only under the lock, so no other run can fill it between the check and
    // this run's use.
    if (!FolderIsEmpty(root)) {
        error = mustBeEmpty;
        return false;
    }
    return true;
}

bool RelockWorkRoot(const std::filesystem::path& root, platform::FileHandle& lock, std::string& error)
{
    // Still the folder we hold: a second lock on it would be refused by our own.
    struct stat held
    {
    }, now{};
    // Device and inode of the held descriptor against those of the path now: equal means the
    // folder still there is the one already locked.
    if (lock.Valid() && ::fstat(lock.Fd(), &held) == 0 && ::lstat(root.c_str(), &now) == 0 &&
        held.st_dev == now.st_dev && held.st_ino == now.st_ino)
        return true;
    // EEXIST is accepted, since the lock below decides whether the folder is this run's.
    const int rc = platform::CreateFolder(root);
    if (rc != 0 && rc != EEXIST) {
        error = root.string() + ": " + platform::ErrorText(rc);
        return false;
    }
    return Lock(root, lock, error);
}

void ClearOwnWorkRoot(const std::filesystem::path& root, const std::atomic<bool>& overdue)
{
    // With no deadline, only overdue cuts the removal short; the count of removed entries is not
    // used.
    std::size_t removed = 0;
    (void)platform::RemoveTreeWithin(root, platform::SweepLimit{std::chrono::steady_clock::time_point::max(), &overdue},
                                     removed);
}
