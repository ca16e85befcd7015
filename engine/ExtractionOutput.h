// The files extraction writes: the folders of an entry name below the work
// folder, reached through folder descriptors; an output file that takes its name
// only once complete, holding the owner's lock and registered while it exists.
#pragma once

#include "platform/FileHandle.h"
#include "platform/TemporaryFiles.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An entry name cut into the folders and the file it names below the work
// folder: every ":" removed, "\" and "/" both separators, empty, "." and ".."
// components dropped. file is empty when the name names a folder only.
struct EntryPath
{
    std::vector<std::string> folders;
    std::string file;
};
EntryPath SplitEntryName(std::string_view nameBytes);
// The path an entry's file has below the work folder, "/" between its folders.
std::string EntryTreePath(std::string_view nameBytes);

// Opens the folder that holds an entry, below the folder rootFd, making each
// missing folder on the way and never following a link. Holds one descriptor
// at a time besides rootFd, however deep the name. out stays empty when there
// are no folders. Returns 0 or an errno value.
[[nodiscard]] int OpenEntryFolder(int rootFd, const std::vector<std::string>& folders, platform::FileHandle& out);

// A new file in a folder under a unique temporary name, which takes its final
// name only through Commit; removed when destroyed uncommitted.
class PartialOutput
{
public:
    PartialOutput() = default;
    ~PartialOutput();
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;

    // Creates the file in folderFd; folderPath is that folder's path, used only
    // to register the file for removal on a second interrupt. 0 or an errno value.
    [[nodiscard]] int Create(int folderFd, const std::string& folderPath);
    int Fd() const { return m_file.Fd(); }
    // Empties the file and moves back to its start.
    [[nodiscard]] int Reset();
    // Closes the file and renames it to name in its folder, replacing a file
    // (never a folder) already there. 0 or an errno value.
    [[nodiscard]] int Commit(std::string_view name);

private:
    void Remove();

    int m_folderFd = -1;
    std::string m_name;
    platform::FileHandle m_file;
    std::unique_ptr<platform::RegisteredTemporary> m_registered;
};
