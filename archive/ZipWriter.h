// ZIP archive writer: new containers of deflated and stored entries, one entry per
// file on disk, in the order they are added. Data that is compressed already
// (pictures, or bytes the fastest deflate cannot shrink) is stored, everything
// else deflated at level 8. Each local header is written before its data and
// rewritten in place once the CRC-32 and the sizes are known, so no data
// descriptors are needed. Nothing here throws; failures are result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileHandle.h"

// Result codes of the ZIP writer; callers compare against these values.
enum ZipWriterResult : std::uint32_t
{
    ZipWriterOk = 0,
    ZipWriterSourceFailed = 0x00000200, // opening or reading the source, or a source of 4 GiB or more
    ZipWriterWriteFailed = 0x00000400,  // a header, the data, the directory, the compressor, or a full container
    ZipWriterBadArguments =
        0x00010000, // no handle; a name that is empty, over 260 bytes or holds NUL; 65535 entries already
    ZipWriterAlreadyClosed = 0x00050000,
};

// The 32-bit offsets and sizes and the 16-bit entry counts of the format.
inline constexpr std::uint64_t kZipWriterMaxContainerSize = 0xFFFFFFFFu;
inline constexpr std::size_t kZipWriterMaxEntries = 0xFFFF;
inline constexpr std::size_t kZipWriterMaxNameBytes = 260;

struct ZipWriterOptions
{
    // The container never grows past this size: an entry that would push it (with
    // the central directory it needs) beyond is withdrawn with ZipWriterWriteFailed.
    std::uint64_t maxContainerSize = kZipWriterMaxContainerSize;
    // Sources that ZipWriterAddFiles compresses at the same time; 0 means one per
    // processor core, at most 4.
    unsigned workers = 0;
    // Compressed bytes an entry may hold in memory while the entries before it are
    // still being written; past that its compression waits for its turn. Each
    // worker holds at most this much, so it bounds the writer's memory. A stored
    // entry holds nothing: it waits for its turn before its data is read.
    std::size_t maxHeldBytes = std::size_t{8} << 20;
    // Past maxHeldBytes, an entry whose turn has not come keeps compressing into a
    // nameless file in the private temporary folder instead of waiting, so large
    // entries are still compressed side by side; when that file cannot be had (or
    // with this off) the entry waits for its turn.
    bool spillToDisk = true;
    // Asked before the container grows, at least once per MiB written, whether
    // that many more bytes may be written to its file system (0, or an errno value
    // such as ENOSPC). A refusal stops the writer: the entry being written and
    // every later one fail with ZipWriterWriteFailed, and so does the close.
    // Empty means the free-space reserve of platform::CheckFreeSpace.
    std::function<int(int fd, std::uint64_t more)> checkFreeSpace;
    // Called after each chunk read from a source with the bytes read so far, on the
    // thread that reads it; lets tests change a source while it is being read.
    std::function<void(std::uint64_t)> afterSourceRead;
    // Asked before each entry and each chunk, on any thread: once it answers
    // true, the entry being written and every later one fail with
    // ZipWriterWriteFailed and ECANCELED, so a stop never waits for a large entry.
    std::function<bool()> stopRequested;
};

struct ZipWriter;

// Releases the handle and closes its file. A container that was not closed with
// ZipWriterClose is left without its central directory.
void ZipWriterRelease(ZipWriter* writer) noexcept;

struct ZipWriterDeleter
{
    void operator()(ZipWriter* writer) const noexcept { ZipWriterRelease(writer); }
};
using ZipWriterHandle = std::unique_ptr<ZipWriter, ZipWriterDeleter>;

// Creates the container file, replacing an existing one, and holds it locked for
// writing. Returns no handle when the file cannot be created: a link, a folder or
// another non-regular file at the path, or a file another program holds locked.
[[nodiscard]] ZipWriterHandle ZipWriterCreate(const std::filesystem::path& output, ZipWriterOptions options = {});

// Writes the container into a file the caller has already created, opened for
// writing and locked (a temporary, for instance); it must be empty.
[[nodiscard]] ZipWriterHandle ZipWriterCreateOn(platform::FileHandle file, ZipWriterOptions options = {});

// The errno value of the failure that made the container fail (a write, the
// free-space reserve, EFBIG for the format's size limit), or 0.
[[nodiscard]] int ZipWriterError(const ZipWriter* writer) noexcept;

// Adds one entry whose data is the whole source file. It is stored (method 0) when
// its name ends in an archive suffix (".zip", ".gz" …) or its data is compressed
// already: it begins with a PNG, JPEG, GIF or TIFF signature, or its first 64 KiB
// keep 98 % or more of their size under zlib at level 1. Every other entry, an
// empty one included, is deflated at level 8. A name that is UTF-8 beyond ASCII
// gets flag bit 11. A refused or failed entry leaves the container as it was
// before the call, and later adds go on from there.
[[nodiscard]] ZipWriterResult ZipWriterAddFile(ZipWriter* writer, std::u16string_view name,
                                               const std::filesystem::path& source);

struct ZipWriterSource
{
    std::u16string name;
    std::filesystem::path source;
    // Stored, whatever its name, with no extra field in either header: what a
    // package's leading "mimetype" entry must look like.
    bool plainStored = false;
};

// What became of one source of a batch: the result code and, for a source that
// could not be read or a container that could not be written, the errno value
// (EFBIG for a source of 4 GiB or more, ENAMETOOLONG for a name over 260 bytes,
// EMFILE for an entry past the 65,535th).
struct ZipWriterOutcome
{
    ZipWriterResult result = ZipWriterOk;
    int error = 0;
    bool operator==(const ZipWriterOutcome&) const = default;
};

// Adds the sources in order, with one result per source. The container is byte for
// byte what ZipWriterAddFile writes for them one after another; several sources are
// compressed at once, each entry's data held back until the entries before it are done.
[[nodiscard]] std::vector<ZipWriterResult> ZipWriterAddFiles(ZipWriter* writer,
                                                             std::span<const ZipWriterSource> sources);
// The same, with the reason of each refusal.
[[nodiscard]] std::vector<ZipWriterOutcome> ZipWriterAddSources(ZipWriter* writer,
                                                                std::span<const ZipWriterSource> sources);

// Writes the central directory and the end record and closes the file. A second
// close writes nothing and returns ZipWriterOk. The caller then releases the handle.
[[nodiscard]] ZipWriterResult ZipWriterClose(ZipWriter* writer);
