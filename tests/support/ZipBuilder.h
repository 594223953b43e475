#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SdkManager::Testing {

// Writes zip archives byte by byte, so tests can hold entries no well-behaved archiver makes: absolute
// names, ".." components, symbolic links. Entries are stored or deflated; names are UTF-8.
class ZipBuilder {
public:
    enum class Method { Stored, Deflated };

    // A regular file with the given Unix permission bits.
    ZipBuilder& file(const std::string& name, const std::string& data, Method method = Method::Deflated,
                     std::uint32_t permissions = 0644);
    // A directory entry; the name ends with "/".
    ZipBuilder& directory(const std::string& name);
    // A symbolic link: the entry's data is the link target, its file type S_IFLNK.
    ZipBuilder& symlink(const std::string& name, const std::string& target);

    // Writes the sizes and checksum of deflated entries after their data (flag bit 3), as streaming
    // archivers do.
    ZipBuilder& sizesAfterData() {
        m_sizesAfterData = true;
        return *this;
    }

    std::string bytes() const;
    void writeTo(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::string data;       // as stored in the archive
        std::uint32_t crc;      // of the uncompressed data
        std::uint32_t size;     // uncompressed
        std::uint16_t method;   // 0 stored, 8 deflated
        std::uint32_t external; // Unix mode in the high half, MS-DOS attributes in the low
    };
    ZipBuilder& add(const std::string& name, const std::string& data, Method method, std::uint32_t mode);

    std::vector<Entry> m_entries;
    bool m_sizesAfterData = false;
};

} // namespace SdkManager::Testing
