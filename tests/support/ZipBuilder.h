#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SdkManager::Testing {

// Writes zip archives byte by byte, so tests can hold entries no well-behaved archiver makes: absolute
// names, ".." components, symbolic links, names in other encodings, damaged checksums, padding between
// entries, crafted Zip64 records. Entries are stored or deflated; names are UTF-8 (flagged as such) unless
// rawNames() says otherwise.
class ZipBuilder {
public:
    // LzmaSized: LZMA whose flags do not say that an end marker follows, so the entry's size ends it.
    enum class Method { Stored, Deflated, Bzip2, Lzma, LzmaSized, Zstandard };

    // A regular file with the given Unix permission bits.
    ZipBuilder& file(const std::string& name, const std::string& data, Method method = Method::Deflated,
                     std::uint32_t permissions = 0644);
    // A directory entry; the name ends with "/".
    ZipBuilder& directory(const std::string& name);
    // A folder as MS-DOS and Windows archivers write it: no "/" at the end, only the folder attribute.
    ZipBuilder& dosFolder(const std::string& name);
    // A symbolic link: the entry's data is the link target, its file type S_IFLNK.
    ZipBuilder& symlink(const std::string& name, const std::string& target);

    // Writes the sizes and checksum of entries after their data (flag bit 3), as streaming archivers do.
    ZipBuilder& sizesAfterData() {
        m_sizesAfterData = true;
        return *this;
    }
    // For the entries added after this call: the host of "version made by" (0 MS-DOS, 3 Unix, ...).
    ZipBuilder& madeBy(std::uint8_t host) {
        m_host = host;
        return *this;
    }
    // For the entries added after this call: names stored without the UTF-8 flag, bytes as given.
    ZipBuilder& rawNames() {
        m_utf8 = false;
        return *this;
    }
    // Appends an extra field (id, then its data) to the last entry, in both headers.
    ZipBuilder& extraField(std::uint16_t id, const std::string& data);
    // Gives the last entry a checksum its data does not have.
    ZipBuilder& wrongChecksum();
    // Bytes of padding before every local header but the first.
    ZipBuilder& padding(size_t bytes) {
        m_padding = bytes;
        return *this;
    }
    // Ends the archive with a Zip64 end record and locator, the plain end record pointing to them.
    ZipBuilder& zip64() {
        m_zip64 = true;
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
        std::uint16_t method;   // the number the archive gives the method
        std::uint16_t flags;    // method-specific general-purpose flags
        std::uint32_t external; // Unix mode in the high half, MS-DOS attributes in the low
        std::uint8_t host;
        bool utf8;
        std::string extra;
    };
    ZipBuilder& add(const std::string& name, const std::string& data, Method method, std::uint32_t mode);

    std::vector<Entry> m_entries;
    bool m_sizesAfterData = false;
    std::uint8_t m_host = 3;
    bool m_utf8 = true;
    size_t m_padding = 0;
    bool m_zip64 = false;
};

} // namespace SdkManager::Testing
