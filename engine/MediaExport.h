// Copies the pictures of a work folder, from all its folders, side by side into
// one media folder, through that folder's descriptor and never through a link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Asked before and while a picture is copied whether that many more bytes may be
// written (0, or an errno value such as ENOSPC); empty means the free-space reserve.
using MediaSpaceCheck = std::function<int(int fd, std::uint64_t more)>;

// A picture that could not be copied: its path below the work folder ("/"
// between names, the bytes on disk) and the errno value.
struct MediaCopyFailure
{
    std::string name;
    int error = 0;
};

// Copies every regular file below folder whose extension is jpg, bmp, png, gif,
// emf or jpeg (any case) into the open media folder mediaFolderFd, replacing a
// file of the same name; of two pictures with the same name the later one stays.
// Each copy is written under a temporary name and renamed when complete, so a
// picture is there whole or not at all. Links are never followed. False when a
// folder could not be read or a picture could not be copied (listed in failures).
[[nodiscard]] bool CopyMediaFiles(const std::filesystem::path& folder, int mediaFolderFd,
                                  const std::filesystem::path& mediaFolder, std::vector<MediaCopyFailure>& failures,
                                  const MediaSpaceCheck& checkSpace = {});

struct MediaExportResult
{
    // The media folder could not be created or opened: ELOOP for a link there,
    // ENOTDIR for a file. Nothing was copied.
    int folderError = 0;
    // Nothing was in the folder afterwards, so it was removed again.
    bool removedEmpty = false;
    std::vector<MediaCopyFailure> failures;
    // The work folder could not be read completely.
    int walkError = 0;
};

// Creates the media folder folderName in the open destination folder (an existing
// folder is fine, a link or a file is not), copies the pictures of workFolder into
// it, and removes it again when it holds nothing.
[[nodiscard]] MediaExportResult ExportMediaFolder(const std::filesystem::path& workFolder,
                                                  const std::filesystem::path& destination,
                                                  const std::string& folderName,
                                                  const MediaSpaceCheck& checkSpace = {});
