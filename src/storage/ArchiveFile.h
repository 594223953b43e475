#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace SdkManager {

// An archive opened for reading at any offset from any thread. Its size is taken once, at opening: every
// offset and size an archive states is checked against it before anything is read or reserved.
class ArchiveFile {
public:
    explicit ArchiveFile(const std::string& path);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    std::uint64_t size() const { return m_size; }

    // True when the range [offset, offset + length) lies inside the file (no wrap-around).
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }
    // Reads up to length bytes at offset; the count read (0 at the end or on an error).
    size_t readAt(std::uint64_t offset, void* buffer, size_t length) const;
    // Reads exactly length bytes at offset, or fails.
    bool readExactly(std::uint64_t offset, void* buffer, size_t length) const;

private:
    int m_fd;
    std::uint64_t m_size = 0;
};

} // namespace SdkManager
