#pragma once

#include "storage/ArchiveFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SdkManager {

// One entry as the central directory describes it. Sizes and the offset always come from here: the
// local header may defer them to a data descriptor after the data or to a Zip64 field. The name is kept
// by the index, in one buffer for all entries.
struct ZipEntry {
    enum class Kind : std::uint8_t {
        File,
        Folder,
        SymbolicLink, // never to be made
        AbsolutePath, // "/x" (or "\x"): never to be written
    };
    Kind kind = Kind::File;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t nameOffset = 0; // in the index's name buffer
    std::uint32_t nameLength = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0; // in the file, with any data in front of the archive counted
};

// The entries of a zip archive in the order of its central directory, which is the archive's order.
// The directory is found from the end record (and the Zip64 end record for large archives); every
// offset and size it states is checked against the file before it is read. It is read in pieces, and
// what is kept of each entry is its figures and its decoded name, so memory follows the names rather
// than the directory. An archive whose directory cannot be read in full, or is larger than
// MaxDirectorySize, lists no entry and is not valid.
class ZipEntryIndex {
public:
    // Room for 120,000 entries with names of 250 bytes and their extra fields; the directory of an SDK of
    // 5,000 files takes 0.5 MB.
    static constexpr std::uint64_t MaxDirectorySize = 64ull << 20;

    explicit ZipEntryIndex(const ArchiveFile& archive);

    bool isValid() const { return m_valid; }
    // The directory is there but larger than MaxDirectorySize.
    bool isTooLarge() const { return m_tooLarge; }
    const std::vector<ZipEntry>& entries() const { return m_entries; }
    // UTF-8, "/" between components.
    std::string_view name(const ZipEntry& entry) const {
        return std::string_view(m_names).substr(entry.nameOffset, entry.nameLength);
    }

private:
    bool read(const ArchiveFile& archive);
    // Where the directory starts, its size, the number of entries its end record announces, and by how
    // much every offset in it is shifted.
    bool findDirectory(const ArchiveFile& archive, std::uint64_t& start, std::uint64_t& size,
                       std::uint64_t& count, std::uint64_t& shift);
    // Parses the whole records at the front of [data, data + size); how many bytes they took, or
    // NotParsed when a record is malformed.
    size_t parseRecords(const unsigned char* data, size_t size, std::uint64_t shift);
    static constexpr size_t NotParsed = ~size_t(0);

    std::vector<ZipEntry> m_entries;
    std::string m_names;
    bool m_valid = false;
    bool m_tooLarge = false;
};

} // namespace SdkManager
