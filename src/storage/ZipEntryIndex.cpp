#include "storage/ZipEntryIndex.h"

#include "storage/ZipEntryName.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace SdkManager {

namespace {

constexpr std::uint32_t EndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t Zip64EndOfDirectorySignature = 0x06064b50;
constexpr std::uint32_t DirectoryEntrySignature = 0x02014b50;
constexpr size_t EndOfDirectorySize = 22;
constexpr size_t Zip64LocatorSize = 20;
constexpr size_t Zip64EndOfDirectorySize = 56;
constexpr size_t DirectoryEntrySize = 46;
constexpr size_t MaxCommentSize = 0xFFFF;
constexpr std::uint32_t Overflow32 = 0xFFFFFFFFu;

std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

bool isUnixHost(std::uint8_t host) {
    return host == 3 || host == 19; // Unix, macOS
}

// The Zip64 extended information field holds, in this order, whichever of the figures overflowed their
// 32 bits in the fixed part. False when one that is needed is missing.
bool readZip64Figures(const unsigned char* extra, size_t extraLength, ZipEntry& entry) {
    const bool needSize = entry.size == Overflow32;
    const bool needCompressed = entry.compressedSize == Overflow32;
    const bool needOffset = entry.localHeaderOffset == Overflow32;
    if (!needSize && !needCompressed && !needOffset)
        return true;
    for (size_t at = 0; at + 4 <= extraLength;) {
        const size_t length = little(extra + at + 2, 2);
        if (at + 4 + length > extraLength)
            break;
        if (little(extra + at, 2) == 0x0001) {
            const unsigned char* field = extra + at + 4;
            const unsigned char* end = field + length;
            for (std::uint64_t* figure :
                 {needSize ? &entry.size : nullptr, needCompressed ? &entry.compressedSize : nullptr,
                  needOffset ? &entry.localHeaderOffset : nullptr}) {
                if (!figure)
                    continue;
                if (end - field < 8)
                    return false;
                *figure = little(field, 8);
                field += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    return false;
}

// MS-DOS attribute of a folder: archivers of MS-DOS and Windows mark a folder by it alone, with no "/"
// at the end of its name.
constexpr std::uint32_t DosFolderAttribute = 0x10;

ZipEntry::Kind classify(const std::string& name, const unsigned char* rawName, size_t rawLength,
                        std::uint8_t host, std::uint32_t external) {
    const std::uint32_t mode = external >> 16;
    // Unix archivers keep the file type in the high half of the external attributes; a link is refused
    // whatever host claims to have made the entry.
    if ((mode & S_IFMT) == S_IFLNK)
        return ZipEntry::Kind::SymbolicLink;
    const bool rooted = (!name.empty() && name[0] == '/') || (rawLength > 0 && rawName[0] == '\\');
    if (rooted)
        return ZipEntry::Kind::AbsolutePath;
    if (!name.empty() && name.back() == '/')
        return ZipEntry::Kind::Folder;
    const bool unixType = isUnixHost(host) && (mode & S_IFMT) != 0;
    if (unixType)
        return (mode & S_IFMT) == S_IFDIR ? ZipEntry::Kind::Folder : ZipEntry::Kind::File;
    // With no Unix file type to go by, the MS-DOS attributes (which every host's writers fill) decide.
    if (external & DosFolderAttribute)
        return ZipEntry::Kind::Folder;
    return ZipEntry::Kind::File;
}

} // namespace

ZipEntryIndex::ZipEntryIndex(const ArchiveFile& archive) {
    m_valid = read(archive);
    if (!m_valid) {
        m_entries = {};
        m_names = {};
    }
}

bool ZipEntryIndex::read(const ArchiveFile& archive) {
    if (!archive.isOpen())
        return false;
    std::uint64_t start = 0, size = 0, count = 0, shift = 0;
    if (!findDirectory(archive, start, size, count, shift))
        return false;
    // Room for what the end record announces, as far as the directory can hold it: the vectors then
    // never move while they fill. Room that stays unused is never touched, so it costs no memory.
    count = std::min<std::uint64_t>(count, size / DirectoryEntrySize);
    m_entries.reserve(static_cast<size_t>(count));
    m_names.reserve(static_cast<size_t>(size - count * DirectoryEntrySize));
    // Read in pieces: a record is at most its fixed part and three fields of 64 KiB, so a piece of this
    // size always holds the next whole record once the parsed ones are moved out.
    constexpr size_t Piece = 1 << 20;
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min<std::uint64_t>(size, Piece)));
    size_t held = 0;
    for (std::uint64_t offset = start, left = size; left > 0 || held > 0;) {
        const size_t take = static_cast<size_t>(std::min<std::uint64_t>(left, buffer.size() - held));
        if (take > 0 && !archive.readExactly(offset, buffer.data() + held, take))
            return false;
        offset += take;
        left -= take;
        held += take;
        const size_t parsed = parseRecords(buffer.data(), held, shift);
        if (parsed == NotParsed || (parsed == 0 && (left == 0 || take == 0)))
            return false; // a malformed record, or one that does not end inside the directory
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(parsed),
                  buffer.begin() + static_cast<std::ptrdiff_t>(held), buffer.begin());
        held -= parsed;
    }
    return true;
}

bool ZipEntryIndex::findDirectory(const ArchiveFile& archive, std::uint64_t& start, std::uint64_t& size,
                                  std::uint64_t& count, std::uint64_t& shift) {
    const std::uint64_t length = archive.size();
    if (length < EndOfDirectorySize)
        return false;

    // The end record sits in the last 22 bytes plus at most a comment.
    const size_t tailSize =
        static_cast<size_t>(std::min<std::uint64_t>(length, EndOfDirectorySize + MaxCommentSize));
    std::vector<unsigned char> tail(tailSize);
    const std::uint64_t tailOffset = length - tailSize;
    if (!archive.readExactly(tailOffset, tail.data(), tailSize))
        return false;
    size_t end = tailSize;
    for (size_t i = tailSize - EndOfDirectorySize + 1; i-- > 0;) {
        if (little(&tail[i], 4) == EndOfDirectorySignature &&
            i + EndOfDirectorySize + little(&tail[i + 20], 2) <= tailSize) {
            end = i;
            break;
        }
    }
    if (end == tailSize)
        return false;
    size = little(&tail[end + 12], 4);
    count = little(&tail[end + 10], 2);
    std::uint64_t statedOffset = little(&tail[end + 16], 4);
    const std::uint64_t endOffset = tailOffset + end;

    // The directory ends where the end record (or the Zip64 end record) begins; its stated offset tells
    // how much data stands in front of the archive (a self-extractor's stub), by which every offset in it
    // is shifted.
    std::uint64_t directoryEnd = endOffset;
    bool zip64 = false;
    unsigned char locator[Zip64LocatorSize];
    if (endOffset >= Zip64LocatorSize &&
        archive.readExactly(endOffset - Zip64LocatorSize, locator, Zip64LocatorSize) &&
        little(locator, 4) == Zip64LocatorSignature) {
        // Large archives keep the real figures in the Zip64 end record, where the locator says or, in an
        // archive behind a prefix, right before the locator.
        const std::uint64_t candidates[] = {little(locator + 8, 8),
                                            endOffset >= Zip64LocatorSize + Zip64EndOfDirectorySize
                                                ? endOffset - Zip64LocatorSize - Zip64EndOfDirectorySize
                                                : std::numeric_limits<std::uint64_t>::max()};
        unsigned char record[Zip64EndOfDirectorySize];
        bool found = false;
        for (std::uint64_t candidate : candidates) {
            if (candidate < endOffset && archive.readExactly(candidate, record, sizeof record) &&
                little(record, 4) == Zip64EndOfDirectorySignature) {
                directoryEnd = candidate;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        size = little(record + 40, 8);
        count = little(record + 32, 8);
        statedOffset = little(record + 48, 8);
        zip64 = true;
    }
    // Checked without adding: a crafted record can state figures whose sum wraps around.
    if (size > directoryEnd)
        return false;
    if (size > MaxDirectorySize) {
        m_tooLarge = true;
        return false;
    }
    start = directoryEnd - size;
    // Info-ZIP's zip 3.0, told to write Zip64 (-fz) for a small archive, marks the directory's offset as
    // kept in a Zip64 end record that it never writes. The directory is still right before the end record.
    if (!zip64 && statedOffset == Overflow32)
        statedOffset = start;
    if (statedOffset > start)
        return false;
    shift = start - statedOffset;
    return true;
}

size_t ZipEntryIndex::parseRecords(const unsigned char* data, size_t size, std::uint64_t shift) {
    size_t at = 0;
    while (size - at >= DirectoryEntrySize) {
        const unsigned char* header = data + at;
        if (little(header, 4) != DirectoryEntrySignature)
            return NotParsed;
        const size_t nameLength = little(header + 28, 2);
        const size_t extraLength = little(header + 30, 2);
        const size_t commentLength = little(header + 32, 2);
        const size_t next = at + DirectoryEntrySize + nameLength + extraLength + commentLength;
        if (next > size)
            break; // the rest of the record is in the next piece
        const unsigned char* name = header + DirectoryEntrySize;
        const unsigned char* extra = name + nameLength;
        const auto host = static_cast<std::uint8_t>(little(header + 5, 1));
        const auto external = static_cast<std::uint32_t>(little(header + 38, 4));

        ZipEntry entry;
        entry.flags = static_cast<std::uint16_t>(little(header + 8, 2));
        entry.method = static_cast<std::uint16_t>(little(header + 10, 2));
        entry.crc = static_cast<std::uint32_t>(little(header + 16, 4));
        entry.compressedSize = little(header + 20, 4);
        entry.size = little(header + 24, 4);
        entry.localHeaderOffset = little(header + 42, 4);
        if (!readZip64Figures(extra, extraLength, entry))
            return NotParsed;
        if (entry.localHeaderOffset > std::numeric_limits<std::uint64_t>::max() - shift)
            return NotParsed;
        entry.localHeaderOffset += shift;
        const std::string decoded =
            decodeZipEntryName({name, nameLength, extra, extraLength, entry.flags, host});
        // The names of a directory within MaxDirectorySize stay far below 4 GiB even when decoding
        // triples them.
        entry.nameOffset = static_cast<std::uint32_t>(m_names.size());
        entry.nameLength = static_cast<std::uint32_t>(decoded.size());
        entry.kind = classify(decoded, name, nameLength, host, external);
        m_names += decoded;
        m_entries.push_back(entry);
        at = next;
    }
    return at;
}

} // namespace SdkManager
