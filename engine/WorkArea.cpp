// The work root, work folder names and their creation, and the clearing of the work root.
#include "engine/WorkArea.h"

#include "engine/ShortName.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandles.h"
#include "platform/FolderTree.h"
#include "platform/Text.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Between a work root's name and the process and count of a set-aside copy.
constexpr std::string_view kSetAsideMark = ".discarded.";
std::atomic<unsigned> g_setAsideCount{0};
// Stands between a name and its position where the plain form could be taken
// for another row's; no position contains it.
constexpr char kPositionSeparator = '#';

} // namespace

int DefaultWorkRoot(std::filesystem::path& root)
{
    platform::Path temp;
    root.clear();
    if (const int rc = platform::PrivateTempFolder(temp))
        return rc;
    root = temp / std::string(kDefaultWorkRootName);
    return 0;
}

std::filesystem::path DefaultWorkRoot()
{
    std::filesystem::path root;
    (void)DefaultWorkRoot(root);
    return root;
}

std::u16string FileNameOf(std::u16string_view listedPath)
{
    const auto cut = listedPath.find_last_of(u"/\\");
    return std::u16string(cut == std::u16string_view::npos ? listedPath : listedPath.substr(cut + 1));
}

std::filesystem::path WorkFolderOf(const std::filesystem::path& root, std::u16string_view listedPath, int row)
{
    return WorkFolderOfName(root, platform::ToUtf8(FileNameOf(listedPath)), row);
}

std::filesystem::path WorkFolderOfName(const std::filesystem::path& root, std::string name, int row)
{
    // Without a root there is no work folder: never one relative to the current directory.
    if (root.empty())
        return {};
    const auto needsSeparator = [](const std::string& n) {
        return !n.empty() && ((n.back() >= '0' && n.back() <= '9') || n.back() == kPositionSeparator);
    };
    const std::string position = std::to_string(row);
    // A name too long to take its position is shortened; rows still never
    // share a folder, as the position ends every folder's name.
    if (name.size() + (needsSeparator(name) ? 1 : 0) + position.size() > kMaxNameBytes)
        name = ShortenedName(name, kMaxNameBytes - 1 - position.size());
    if (needsSeparator(name))
        name += kPositionSeparator;
    name += position;
    return root / name;
}

int CreateWorkFolder(const std::filesystem::path& folder, platform::FileHandle& out)
{
    if (folder.empty() || !folder.has_parent_path())
        return EINVAL;
    if (const int rc = platform::MakeFolder(folder, 0700))
        return rc;
    platform::FileHandle handle;
    if (const int rc = platform::OpenFolder(folder, handle))
        return rc;
    // Between the creation and the open, someone with write access to the root
    // could have put another folder there.
    platform::OpenFileInfo info;
    if (const int rc = platform::InfoOf(handle.Fd(), info))
        return rc;
    if (info.owner != ::geteuid() || (info.mode & 0077) != 0)
        return EPERM;
    out = std::move(handle);
    return 0;
}

std::filesystem::path PathThroughHandle(const platform::FileHandle& folder)
{
    // The final "." keeps calls that refuse a link in the last component working.
    return std::filesystem::path("/proc/self/fd") / std::to_string(folder.Fd()) / ".";
}

void DeleteFolderTree(const std::filesystem::path& folder)
{
    (void)platform::DeleteTreeContents(folder);
}

void ClearWorkRoot(const std::filesystem::path& root)
{
    if (root.empty())
        return;
    if (platform::KindOf(root) != platform::PathKind::Folder)
        return;
    DeleteFolderTree(root);
    (void)platform::RemoveFolder(root);
}

std::string SetAsidePrefix(const std::filesystem::path& root)
{
    return root.filename().string() + std::string(kSetAsideMark);
}

std::filesystem::path SetAsideWorkRoot(const std::filesystem::path& root)
{
    if (root.empty() || platform::KindOf(root) != platform::PathKind::Folder)
        return {};
    std::filesystem::path aside = root;
    aside += std::string(kSetAsideMark) + std::to_string(::getpid()) + "." + std::to_string(g_setAsideCount++);
    if (platform::RenameReplacing(root, aside) != 0)
        return {};
    return aside;
}

void DeleteSetAside(const std::filesystem::path& setAside)
{
    DeleteFolderTree(setAside);
    (void)platform::RemoveFolder(setAside);
}
