// Folder packer: turns a folder tree into one new ZIP container, one entry per file,
// named by its path below the top folder.
#pragma once

#include "archive/ZipWriter.h"
#include "platform/FileHandle.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A file of the tree that the writer refused and that the container lacks.
struct ZipLeftOut
{
    std::string name;       // the entry name's bytes, "/" between folder names
    ZipWriterResult result; // ZipWriterBadArguments or ZipWriterSourceFailed
    int error = 0;          // ENAMETOOLONG, EMFILE, EFBIG, or why the file could not be read
};

struct ZipFolderResult
{
    // The container was created, every file not left out was added, and it was
    // closed: a complete container that counts as written.
    bool written = false;
    // Why it was not written: an errno value (ENOSPC at the free-space reserve).
    int error = 0;
    // The files the writer refused, in the order of the walk.
    std::vector<ZipLeftOut> leftOut;

    explicit operator bool() const { return written; }
};

// The files a container of topFolder would leave out, and why, by the writer's
// own rules and in the order ZipFolder meets them, without writing anything: a
// name over 260 bytes (ENAMETOOLONG), a file of 4 GiB or more (EFBIG), every
// file past the 65,535th entry (EMFILE). A file that cannot be read is found out
// only by writing the container.
[[nodiscard]] std::vector<ZipLeftOut> FilesLeftOut(const std::filesystem::path& topFolder);

class CFolderZipper
{
public:
    // The options go to every container this packer writes.
    explicit CFolderZipper(ZipWriterOptions writerOptions = {})
        : m_writerOptions(std::move(writerOptions))
    {
    }

    // Writes a new container at containerPath from every file below topFolder.
    // A root file "mimetype" comes first, stored and without extra fields, as a
    // package's media type must; every other file follows depth first in the file
    // system's order. Entry names are the files' own name bytes. A file the writer
    // refuses (a name over 260 bytes, a 65,536th entry, a source of 4 GiB or one
    // that cannot be read) is left out and listed; the rest is still written.
    // Symbolic links and other non-regular files are skipped, never followed.
    [[nodiscard]] ZipFolderResult ZipFolder(const std::filesystem::path& topFolder,
                                            const std::filesystem::path& containerPath);
    // The same into an empty file the caller has created, opened and locked.
    [[nodiscard]] ZipFolderResult ZipFolder(const std::filesystem::path& topFolder, platform::FileHandle container);

private:
    ZipFolderResult Pack(const std::filesystem::path& topFolder, ZipWriterHandle writer, int createError);

    ZipWriterOptions m_writerOptions;
};
