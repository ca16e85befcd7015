// The owned descriptor and the whole-buffer reads and writes.
#include "platform/FileHandle.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

// Closes what this handle held (a close error is dropped) and takes over the other's descriptor;
// without the self check, moving a handle onto itself would close its descriptor and then keep -1.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        (void)Close();
        m_fd = other.Release();
    }
    return *this;
}

int FileHandle::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

int FileHandle::Close()
{
    // A handle already released or closed holds -1 and reports success; m_fd becomes -1 even when
    // close fails, so the destructor never closes that number a second time.
    if (m_fd < 0)
        return 0;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 ? 0 : errno;
}

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    // pread may return fewer bytes than asked, so the loop goes on at offset + done; e.g. 20 bytes
    // asked at offset 90 of a 100-byte file gives 10, then 0, and 10 is returned.
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read are dropped from the result; errno from pread is left for the
            // caller.
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

namespace {

// Writes all size bytes through write(p, n, done), which returns what write(2) does.
template <typename Write>
int WriteLoop(const void* data, std::size_t size, Write write)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // The callback gets done as well, so a positional writer can work out where the next piece
        // goes.
        const ssize_t n = write(p + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that takes nothing would loop forever; it is reported as EIO.
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

int WriteAll(int fd, const void* data, std::size_t size)
{
    return WriteLoop(data, size,
                     [fd](const unsigned char* p, std::size_t n, std::size_t) { return ::write(fd, p, n); });
}

int WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    return WriteLoop(data, size, [fd, offset](const unsigned char* p, std::size_t n, std::size_t done) {
        // E.g. offset 4096 with 1000 bytes written: the next pwrite goes to 5096; the file
        // position is not moved.
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
}

} // namespace platform
