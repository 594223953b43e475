#include "storage/ZipEntryIndex.h"

#include <wx/file.h>
#include <wx/log.h>

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace SdkManager {

namespace {

constexpr std::uint32_t EndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t Zip64EndOfDirectorySignature = 0x06064b50;
constexpr std::uint32_t DirectoryEntrySignature = 0x02014b50;
constexpr size_t EndOfDirectorySize = 22;
constexpr size_t MaxCommentSize = 0xFFFF;

std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

bool readAt(wxFile& file, wxFileOffset offset, std::vector<unsigned char>& buffer, size_t size) {
    buffer.resize(size);
    return file.Seek(offset) == offset && file.Read(buffer.data(), size) == static_cast<ssize_t>(size);
}

ZipEntryIndex::Kind classify(const unsigned char* name, size_t nameLength, std::uint32_t external) {
    // Unix archivers keep the file type in the high half of the external attributes.
    if (((external >> 16) & S_IFMT) == S_IFLNK)
        return ZipEntryIndex::Kind::SymbolicLink;
    const bool rooted = nameLength > 0 && (name[0] == '/' || name[0] == '\\');
    const bool drive = nameLength > 1 && name[1] == ':';
    return rooted || drive ? ZipEntryIndex::Kind::AbsolutePath : ZipEntryIndex::Kind::Plain;
}

} // namespace

ZipEntryIndex::ZipEntryIndex(const wxString& archive) {
    if (!read(archive))
        m_kinds.clear();
}

ZipEntryIndex::Kind ZipEntryIndex::kind(std::uint64_t localHeaderOffset) const {
    const auto found = m_kinds.find(localHeaderOffset);
    return found == m_kinds.end() ? Kind::Unknown : found->second;
}

bool ZipEntryIndex::read(const wxString& archive) {
    // The zip reader reports an unreadable archive; this second look at it stays quiet.
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(archive))
        return false;
    const wxFileOffset length = file.Length();
    if (length < static_cast<wxFileOffset>(EndOfDirectorySize))
        return false;

    // The end record sits in the last 22 bytes plus at most a comment.
    const size_t tailSize =
        static_cast<size_t>(std::min<wxFileOffset>(length, EndOfDirectorySize + MaxCommentSize));
    std::vector<unsigned char> tail;
    if (!readAt(file, length - tailSize, tail, tailSize))
        return false;
    size_t end = wxString::npos;
    for (size_t i = tailSize - EndOfDirectorySize + 1; i-- > 0;) {
        if (little(&tail[i], 4) == EndOfDirectorySignature) {
            end = i;
            break;
        }
    }
    if (end == wxString::npos)
        return false;
    std::uint64_t entries = little(&tail[end + 10], 2);
    std::uint64_t directorySize = little(&tail[end + 12], 4);
    std::uint64_t directoryOffset = little(&tail[end + 16], 4);

    // Large archives keep the real figures in the Zip64 end record, found through the locator before it.
    const wxFileOffset endOffset =
        length - static_cast<wxFileOffset>(tailSize) + static_cast<wxFileOffset>(end);
    std::vector<unsigned char> record;
    bool zip64 = false;
    if (endOffset >= 20 && readAt(file, endOffset - 20, record, 20) &&
        little(&record[0], 4) == Zip64LocatorSignature) {
        const auto zip64Offset = static_cast<wxFileOffset>(little(&record[8], 8));
        if (!readAt(file, zip64Offset, record, 56) || little(&record[0], 4) != Zip64EndOfDirectorySignature)
            return false;
        entries = little(&record[32], 8);
        directorySize = little(&record[40], 8);
        directoryOffset = little(&record[48], 8);
        zip64 = true;
    }
    // Data before the archive (a self-extractor's stub) shifts everything; the end record is where it is,
    // so the directory ends right before it.
    std::uint64_t shift = 0;
    if (!zip64 && static_cast<std::uint64_t>(endOffset) > directoryOffset + directorySize)
        shift = static_cast<std::uint64_t>(endOffset) - (directoryOffset + directorySize);
    directoryOffset += shift;
    if (directoryOffset + directorySize > static_cast<std::uint64_t>(length))
        return false;

    std::vector<unsigned char> directory;
    if (!readAt(file, static_cast<wxFileOffset>(directoryOffset), directory, directorySize))
        return false;
    size_t at = 0;
    for (std::uint64_t n = 0; n < entries; ++n) {
        if (at + 46 > directory.size() || little(&directory[at], 4) != DirectoryEntrySignature)
            return false;
        const unsigned char* header = &directory[at];
        const std::uint64_t compressedSize = little(header + 20, 4);
        const std::uint64_t size = little(header + 24, 4);
        const size_t nameLength = little(header + 28, 2);
        const size_t extraLength = little(header + 30, 2);
        const size_t commentLength = little(header + 32, 2);
        const std::uint32_t external = static_cast<std::uint32_t>(little(header + 38, 4));
        std::uint64_t offset = little(header + 42, 4);
        const size_t next = at + 46 + nameLength + extraLength + commentLength;
        if (next > directory.size())
            return false;

        if (offset == 0xFFFFFFFFu) {
            // The Zip64 extra field holds, in order, whichever of the three figures overflowed.
            const unsigned char* extra = header + 46 + nameLength;
            for (size_t e = 0; e + 4 <= extraLength;) {
                const std::uint64_t id = little(extra + e, 2);
                const size_t dataLength = little(extra + e + 2, 2);
                if (id == 0x0001) {
                    size_t field = e + 4;
                    field += size == 0xFFFFFFFFu ? 8 : 0;
                    field += compressedSize == 0xFFFFFFFFu ? 8 : 0;
                    if (field + 8 > e + 4 + dataLength || field + 8 > extraLength)
                        return false;
                    offset = little(extra + field, 8);
                    break;
                }
                e += 4 + dataLength;
            }
        }
        m_kinds[offset + shift] = classify(header + 46, nameLength, external);
        at = next;
    }
    return true;
}

} // namespace SdkManager
