/*
 * Opens a regular file read-only and serves positioned reads bounded by the size taken at opening.
 * A failed open leaves a negative descriptor and size 0, so later reads deliver no bytes.
 */
#include "storage/ArchiveFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SdkManager {

ArchiveFile::ArchiveFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    // A folder can also be opened read-only, so anything but a regular file is closed again and
    // counts as not open.
    if (m_fd >= 0 && (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_fd >= 0)
        m_size = static_cast<std::uint64_t>(status.st_size);
}

ArchiveFile::~ArchiveFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

size_t ArchiveFile::readAt(std::uint64_t offset, void* buffer, size_t length) const {
    if (m_fd < 0 || offset >= m_size)
        return 0;
    // Subtracting cannot wrap, as offset is below the size here: with size 100, 50 bytes at 80
    // become 20.
    if (length > m_size - offset)
        length = static_cast<size_t>(m_size - offset);
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_fd, static_cast<char*>(buffer) + done, length - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // At an error or an early end, the count gathered so far is returned.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool ArchiveFile::readExactly(std::uint64_t offset, void* buffer, size_t length) const {
    return holds(offset, length) && readAt(offset, buffer, length) == length;
}

} // namespace SdkManager
