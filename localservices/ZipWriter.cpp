/*
 * Builds a zip archive front to back, with local headers and data going straight into a blob.
 * addEntry() also writes the matching directory record to m_central, which finish() appends after
 * the data, followed by the closing record. m_offset counts the headers and data so far, so an add
 * call must append exactly the length it announced. Checksums are worked out before the header is
 * written, even for filler.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace SdkManager::LocalServices {

namespace {

// Archives of different sizes share the same filler, so the checksum after each whole filler block is
// kept: any length then costs at most one block of work beyond the longest length seen so far.
std::uint32_t fillerCrc(std::uint64_t length) {
    static std::mutex mutex;
    static std::vector<std::uint32_t> afterBlocks{0};
    const std::string& block = Blob::fillerBlock();
    const std::uint64_t wholeBlocks = length / block.size();
    std::uint32_t crc;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Entry n is the checksum of n whole blocks, starting with 0 for none. If a block had 1000
        // bytes, a length of 2500 would take entry 2 and add the last 500 bytes outside the lock.
        while (afterBlocks.size() <= wholeBlocks)
            afterBlocks.push_back(ZipWriter::crc32(block.data(), block.size(), afterBlocks.back()));
        crc = afterBlocks[wholeBlocks];
    }
    return ZipWriter::crc32(block.data(), length % block.size(), crc);
}

void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    // Low half first, as zip is little-endian: 0x04034b50 becomes the bytes 50 4b 03 04.
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// 2024-01-02 03:04:06, so that archives are byte-for-byte reproducible.
constexpr std::uint16_t dosTime = (3 << 11) | (4 << 5) | (6 / 2);
// Years count from 1980 in the top bits, then come month and day: 44, 1 and 2 give 0x5822.
constexpr std::uint16_t dosDate = ((2024 - 1980) << 9) | (1 << 5) | 2;

} // namespace

std::uint32_t ZipWriter::crc32(const char* data, size_t length, std::uint32_t crc) {
    // zlib's implementation is several times faster than a byte table, which matters for huge fillers.
    while (length > 0) {
        // zlib's length type is narrower than size_t on 64-bit systems, so 2.5 GiB goes in as
        // three calls, each continuing the checksum.
        const auto chunk = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(data), chunk));
        data += chunk;
        length -= chunk;
    }
    return crc;
}

void ZipWriter::addDirectory(const std::string& name) {
    std::string dir = name.empty() || name.back() == '/' ? name : name + "/";
    m_blob.append(addEntry(dir, 0, 0, 0755, true));
}

void ZipWriter::addFile(const std::string& name, const std::string& bytes, unsigned mode) {
    m_blob.append(addEntry(name, crc32(bytes.data(), bytes.size()), bytes.size(), mode, false) + bytes);
}

void ZipWriter::addFiller(const std::string& name, std::uint64_t length, unsigned mode) {
    m_blob.append(addEntry(name, fillerCrc(length), length, mode, false));
    m_blob.appendFiller(length);
}

std::string ZipWriter::addEntry(const std::string& name, std::uint32_t crc, std::uint64_t length,
                                unsigned mode, bool directory) {
    const std::uint16_t flags = isAscii(name) ? 0 : 0x0800; // UTF-8 names
    const std::uint16_t needed = directory ? 20 : 10;
    // Both size fields hold this value because stored data is not compressed. The length must not
    // exceed maxEntrySize, which zipFolder() checks beforehand.
    const auto size32 = static_cast<std::uint32_t>(length);

    std::string local;
    put32(local, 0x04034b50);
    put16(local, needed);
    put16(local, flags);
    put16(local, 0); // stored
    put16(local, dosTime);
    put16(local, dosDate);
    put32(local, crc);
    put32(local, size32);
    put32(local, size32);
    put16(local, static_cast<std::uint32_t>(name.size()));
    put16(local, 0);
    local += name;

    const unsigned type = directory ? 0040000 : 0100000;
    put32(m_central, 0x02014b50);
    put16(m_central, (3 << 8) | 20); // made on Unix, so the permissions below count
    put16(m_central, needed);
    put16(m_central, flags);
    put16(m_central, 0);
    put16(m_central, dosTime);
    put16(m_central, dosDate);
    put32(m_central, crc);
    put32(m_central, size32);
    put32(m_central, size32);
    put16(m_central, static_cast<std::uint32_t>(name.size()));
    put16(m_central, 0);
    put16(m_central, 0);
    put16(m_central, 0);
    put16(m_central, 0);
    // The Unix mode fills the upper half and the DOS directory bit the lower: a file with 0755
    // gives 0x81ED0000, a directory 0x41ED0010.
    put32(m_central, ((type | mode) << 16) | (directory ? 0x10 : 0));
    // Must come before m_offset is advanced below, since the record points at the start of this
    // entry's local header.
    put32(m_central, static_cast<std::uint32_t>(m_offset));
    m_central += name;

    m_offset += local.size() + length;
    ++m_count;
    return local;
}

Blob ZipWriter::finish() {
    std::string end = m_central;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, m_count);
    put16(end, m_count);
    put32(end, static_cast<std::uint32_t>(m_central.size()));
    put32(end, static_cast<std::uint32_t>(m_offset));
    put16(end, 0);
    m_blob.append(std::move(end));
    Blob result = std::move(m_blob);
    // Clears the state so that the next add call starts a new archive at offset 0.
    m_blob = Blob();
    m_central.clear();
    m_offset = 0;
    m_count = 0;
    return result;
}

} // namespace SdkManager::LocalServices
