#pragma once

#include "storage/ArchiveFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SdkManager {

// One entry as the central directory describes it. Sizes and the offset always come from here: the
// local header may defer them to a data descriptor after the data or to a Zip64 field.
struct ZipEntry {
    enum class Kind {
        File,
        Folder,
        SymbolicLink, // never to be made
        AbsolutePath, // "/x" (or "\x"): never to be written
    };
    std::string name; // UTF-8, "/" between components
    Kind kind = Kind::File;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0; // in the file, with any data in front of the archive counted
};

// The entries of a zip archive in the order of its central directory, which is the archive's order.
// The directory is found from the end record (and the Zip64 end record for large archives); every
// offset and size it states is checked against the file before it is read. An archive whose directory
// cannot be read in full, or is larger than MaxDirectorySize, lists no entry and is not valid.
class ZipEntryIndex {
public:
    // Room for about 150,000 entries with long names; the directory of an SDK of 5,000 files takes 0.5 MB,
    // and the entries read from it stay within a few times this.
    static constexpr std::uint64_t MaxDirectorySize = 16ull << 20;

    explicit ZipEntryIndex(const ArchiveFile& archive);

    bool isValid() const { return m_valid; }
    const std::vector<ZipEntry>& entries() const { return m_entries; }

private:
    bool read(const ArchiveFile& archive);
    bool findDirectory(const ArchiveFile& archive, std::uint64_t& start, std::uint64_t& size,
                       std::uint64_t& shift);
    bool parseDirectory(const std::vector<unsigned char>& directory, std::uint64_t shift);

    std::vector<ZipEntry> m_entries;
    bool m_valid = false;
};

} // namespace SdkManager
