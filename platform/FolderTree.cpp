// Tree walks that hold one folder open at a time and climb back through "..".
#include "platform/FolderTree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

int OpenFolderAt(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Reads the names of the open folder fd through fd itself, a buffer at a time,
// so that what visit does with each name needs no descriptor more than the walk
// holds anyway. Stops early when visit returns false. 0 or an errno value.
int ReadFolderStream(int fd, const std::function<bool(const FolderEntry&)>& visit)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            PathKind kind = entry->d_type == DT_REG   ? PathKind::File
                            : entry->d_type == DT_DIR ? PathKind::Folder
                                                      : PathKind::Other;
            struct stat st = {};
            if (entry->d_type == DT_UNKNOWN && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                kind = S_ISREG(st.st_mode) ? PathKind::File : S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
            if (!visit(FolderEntry{name, kind}))
                return 0;
        }
    }
}

// One folder on the way down: the folders it holds, still to be visited, and
// where its path begins. Its other names were visited as they were read.
struct Level
{
    std::string name; // the folder's own name; empty for the top folder
    std::vector<std::string> folders;
    std::size_t next = 0;
    std::size_t relativeLength = 0; // length of the relative path of this folder
};

class Walker
{
public:
    Walker(const std::function<TreeVisit(const TreeEntry&)>& visit,
           const std::function<void(const TreeEntry&)>& afterFolder)
        : m_visit(visit)
        , m_afterFolder(afterFolder)
    {
    }

    int Run(const Path& top)
    {
        m_fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return errno;
        Enter(std::string(), 0);
        while (!m_stopped && !m_levels.empty()) {
            Level& level = m_levels.back();
            if (level.next == level.folders.size()) {
                if (!Leave())
                    break;
                continue;
            }
            const std::string name = std::move(level.folders[level.next++]);
            const TreeVisit verdict = Visit(level.relativeLength, name, PathKind::Folder);
            if (verdict == TreeVisit::Continue)
                Descend(name);
        }
        ::close(m_fd);
        return m_error;
    }

private:
    TreeVisit Visit(std::size_t relativeLength, std::string_view name, PathKind kind)
    {
        m_relative.resize(relativeLength);
        if (!m_relative.empty())
            m_relative += '/';
        m_relative += name;
        const TreeVisit verdict = m_visit(TreeEntry{m_fd, name, m_relative, kind});
        m_stopped = m_stopped || verdict == TreeVisit::Stop;
        return verdict;
    }

    // Reads the folder m_fd as a stream: every name but a folder's is visited as
    // it comes, so a folder of a million files is never listed whole. Nothing
    // descends before the folder has been read to its end.
    void Enter(std::string name, std::size_t relativeLength)
    {
        Level level;
        level.name = std::move(name);
        level.relativeLength = relativeLength;
        const int rc = ReadFolderStream(m_fd, [&](const FolderEntry& entry) {
            if (entry.kind == PathKind::Folder)
                level.folders.push_back(entry.name);
            else
                (void)Visit(relativeLength, entry.name, entry.kind);
            return !m_stopped;
        });
        if (rc != 0)
            Note(rc);
        m_levels.push_back(std::move(level));
    }

    void Descend(const std::string& name)
    {
        const int child = OpenFolderAt(m_fd, name.c_str());
        if (child < 0) {
            Note(errno);
            return;
        }
        ::close(m_fd);
        m_fd = child;
        Enter(name, m_relative.size());
    }

    // Back to the parent folder; false when the walk is over or lost its way.
    bool Leave()
    {
        const std::string name = std::move(m_levels.back().name);
        const std::size_t relativeLength = m_levels.back().relativeLength;
        m_levels.pop_back();
        if (m_levels.empty())
            return false;
        const int parent = OpenFolderAt(m_fd, "..");
        if (parent < 0) {
            Note(errno);
            return false;
        }
        ::close(m_fd);
        m_fd = parent;
        if (m_afterFolder) {
            m_relative.resize(relativeLength);
            m_afterFolder(TreeEntry{m_fd, name, m_relative, PathKind::Folder});
        }
        return true;
    }

    void Note(int error)
    {
        if (m_error == 0)
            m_error = error;
    }

    const std::function<TreeVisit(const TreeEntry&)>& m_visit;
    const std::function<void(const TreeEntry&)>& m_afterFolder;
    std::vector<Level> m_levels;
    std::string m_relative;
    int m_fd = -1;
    int m_error = 0;
    bool m_stopped = false;
};

} // namespace

int WalkFolderTree(const Path& top, const std::function<TreeVisit(const TreeEntry&)>& visit,
                   const std::function<void(const TreeEntry&)>& afterFolder)
{
    return Walker(visit, afterFolder).Run(top);
}

int DeleteTreeContents(const Path& folder)
{
    // Files go as they are met; a folder goes once the walk has climbed out of it.
    int first = 0;
    auto note = [&first](int rc) {
        if (first == 0 && rc != 0)
            first = rc;
    };
    const int rc = WalkFolderTree(
        folder,
        [&](const TreeEntry& entry) {
            if (entry.kind != PathKind::Folder && ::unlinkat(entry.folderFd, std::string(entry.name).c_str(), 0) != 0)
                note(errno);
            return TreeVisit::Continue;
        },
        [&](const TreeEntry& entry) {
            if (::unlinkat(entry.folderFd, std::string(entry.name).c_str(), AT_REMOVEDIR) != 0)
                note(errno);
        });
    note(rc);
    return first;
}

int RemoveTree(const Path& folder)
{
    const int rc = DeleteTreeContents(folder);
    if (::rmdir(folder.c_str()) != 0)
        return rc != 0 ? rc : errno;
    return rc;
}

} // namespace platform
