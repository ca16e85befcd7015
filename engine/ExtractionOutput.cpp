// The files extraction writes, made through folder descriptors and never through a link.
#include "engine/ExtractionOutput.h"

#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"
#include "platform/StaleTemporaries.h"

#include <cerrno>
#include <random>
#include <sys/stat.h>

namespace {

constexpr std::string_view kPartialPrefix = ".deckmend-partial-";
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
        platform::FileHandle next;
        int rc = platform::OpenFolderAt(parent, name, next);
        if (rc == ENOENT) {
            // Making a folder never follows a link either: a link there gives
            // EEXIST, and the open below refuses it.
            if (const int made = platform::MakeFolderAt(parent, name, kFolderMode); made != 0 && made != EEXIST)
                return made;
            rc = platform::OpenFolderAt(parent, name, next);
        }
        // A link where a folder goes was put there by someone: no name of the
        // input makes one. Told apart from a file of the input in its way.
        if (rc != 0)
            return platform::IsLinkAt(parent, name) ? ELOOP : rc;
        current = std::move(next);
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
        // Read and written: the slides before the damage are cut in place.
        if (const int rc = platform::CreateNewFileAt(folderFd, name, kFileMode, m_file, true)) {
            if (rc == EEXIST)
                continue;
            return rc;
        }
        m_folderFd = folderFd;
        m_name = std::move(name);
        m_registered = std::make_unique<platform::RegisteredTemporary>(folderPath + "/" + m_name);
        if (const int rc = platform::LockAsOwner(m_file.Fd())) {
            Remove();
            return rc;
        }
        return 0;
    }
    return EEXIST;
}

int PartialOutput::Reset()
{
    return platform::EmptyFile(m_file.Fd());
}

int PartialOutput::Commit(std::string_view name)
{
    if (const int rc = m_file.Close())
        return rc;
    // A folder of that name stays (EISDIR); a link there is replaced, never followed.
    const std::string target(name);
    if (const int rc = platform::RenameAt(m_folderFd, m_name, target))
        return rc;
    m_name.clear();
    m_registered.reset();
    return 0;
}

void PartialOutput::Remove()
{
    if (!m_name.empty())
        (void)platform::RemoveFileAt(m_folderFd, m_name);
    (void)m_file.Close();
    m_name.clear();
    m_registered.reset();
}
