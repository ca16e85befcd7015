// The files extraction writes, made through folder descriptors and never through a link.
#include "engine/ExtractionOutput.h"

#include "platform/FileSystem.h"
#include "platform/StaleTemporaries.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kPartialPrefix = ".deckmend-partial-";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFolderMode = 0755;
// The mode mkstemp gives, as before.
constexpr mode_t kFileMode = 0600;
constexpr int kNameAttempts = 100;

bool IsDropped(std::string_view component)
{
    return component.empty() || component == "." || component == "..";
}

std::string RandomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand generator(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = kLetters[pick(generator)];
    return suffix;
}

} // namespace

EntryPath SplitEntryName(std::string_view nameBytes)
{
    EntryPath path;
    std::string component;
    auto finish = [&] {
        if (!IsDropped(component))
            path.folders.push_back(std::move(component));
        component.clear();
    };
    for (const char c : nameBytes) {
        if (c == ':')
            continue;
        if (c == '/' || c == '\\')
            finish();
        else
            component += c;
    }
    if (!IsDropped(component))
        path.file = std::move(component);
    return path;
}

int OpenEntryFolder(int rootFd, const std::vector<std::string>& folders, platform::FileHandle& out)
{
    platform::FileHandle current;
    for (const std::string& name : folders) {
        const int parent = current.Valid() ? current.Fd() : rootFd;
        int fd = ::openat(parent, name.c_str(), kFolderFlags);
        if (fd < 0 && errno == ENOENT) {
            // mkdirat never follows a link either: a link there gives EEXIST, and
            // the open below refuses it.
            if (::mkdirat(parent, name.c_str(), kFolderMode) != 0 && errno != EEXIST)
                return errno;
            fd = ::openat(parent, name.c_str(), kFolderFlags);
        }
        if (fd < 0) {
            const int error = errno;
            // A link where a folder goes was put there by someone: no name of the
            // input makes one. Told apart from a file of the input in its way.
            struct stat st = {};
            if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return ELOOP;
            return error;
        }
        current = platform::FileHandle(fd);
    }
    out = std::move(current);
    return 0;
}

std::string EntryTreePath(std::string_view nameBytes)
{
    const EntryPath path = SplitEntryName(nameBytes);
    std::string text;
    for (const std::string& folder : path.folders)
        text += folder + "/";
    return text + path.file;
}

PartialOutput::~PartialOutput()
{
    Remove();
}

int PartialOutput::Create(int folderFd, const std::string& folderPath)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = std::string(kPartialPrefix) + RandomSuffix();
        const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        m_file = platform::FileHandle(fd);
        m_folderFd = folderFd;
        m_name = std::move(name);
        m_registered = std::make_unique<platform::RegisteredTemporary>(folderPath + "/" + m_name);
        if (const int rc = platform::LockAsOwner(fd)) {
            Remove();
            return rc;
        }
        return 0;
    }
    return EEXIST;
}

int PartialOutput::Reset()
{
    if (::ftruncate(m_file.Fd(), 0) != 0 || ::lseek(m_file.Fd(), 0, SEEK_SET) != 0)
        return errno;
    return 0;
}

int PartialOutput::Commit(std::string_view name)
{
    if (const int rc = m_file.Close())
        return rc;
    // A folder of that name stays (EISDIR); a link there is replaced, never followed.
    const std::string target(name);
    if (::renameat(m_folderFd, m_name.c_str(), m_folderFd, target.c_str()) != 0)
        return errno;
    m_name.clear();
    m_registered.reset();
    return 0;
}

void PartialOutput::Remove()
{
    if (!m_name.empty())
        (void)::unlinkat(m_folderFd, m_name.c_str(), 0);
    (void)m_file.Close();
    m_name.clear();
    m_registered.reset();
}
