#include "storage/ZipEntryReader.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace SdkManager {

namespace {

constexpr size_t InputSize = 128 << 10;
constexpr size_t OutputSize = 256 << 10;
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr size_t LocalHeaderSize = 30;
// Read with the header, so that a small entry takes one read: its name and extra fields are rarely
// longer than this.
constexpr size_t HeaderSlack = 1024;
constexpr std::uint16_t EncryptedFlags = 0x0001 | 0x0040;
constexpr std::uint16_t Stored = 0;
constexpr std::uint16_t Deflated = 8;

std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

ZipEntryReader::ZipEntryReader(const ArchiveFile& archive)
    : m_archive(archive), m_input(InputSize), m_output(OutputSize) {}

ZipEntryReader::~ZipEntryReader() {
    if (m_zlibReady)
        inflateEnd(&m_zlib);
}

ErrorCode ZipEntryReader::open(const ZipEntry& entry) {
    m_entry = entry;
    m_bufferedStart = m_bufferedEnd = 0;
    if ((entry.flags & EncryptedFlags) || (entry.method != Stored && entry.method != Deflated))
        return ExtractOpenEntryFailed;
    if (!m_archive.holds(entry.localHeaderOffset, LocalHeaderSize) || entry.compressedSize > m_archive.size())
        return ExtractOpenEntryFailed;
    const size_t want = static_cast<size_t>(
        std::min<std::uint64_t>(InputSize, LocalHeaderSize + HeaderSlack + entry.compressedSize));
    const size_t got = m_archive.readAt(entry.localHeaderOffset, m_input.data(), want);
    if (got < LocalHeaderSize || little(m_input.data(), 4) != LocalHeaderSignature)
        return ExtractOpenEntryFailed;
    // The local header's own sizes may be zero (they follow the data) or Zip64 markers: only its name
    // and extra lengths are taken from it, to find where the data begins.
    const size_t headerEnd = LocalHeaderSize + little(&m_input[26], 2) + little(&m_input[28], 2);
    const std::uint64_t dataOffset = entry.localHeaderOffset + headerEnd;
    if (!m_archive.holds(dataOffset, entry.compressedSize))
        return ExtractOpenEntryFailed;
    if (headerEnd < got) {
        m_bufferedStart = headerEnd;
        m_bufferedEnd =
            headerEnd + static_cast<size_t>(std::min<std::uint64_t>(got - headerEnd, entry.compressedSize));
    }
    const size_t buffered = m_bufferedEnd - m_bufferedStart;
    m_nextOffset = dataOffset + buffered;
    m_unread = entry.compressedSize - buffered;
    return ErrorCode();
}

bool ZipEntryReader::nextInput(const unsigned char*& data, size_t& length) {
    if (m_bufferedEnd > m_bufferedStart) {
        data = &m_input[m_bufferedStart];
        length = m_bufferedEnd - m_bufferedStart;
        m_bufferedStart = m_bufferedEnd = 0;
        return true;
    }
    if (m_unread == 0)
        return false;
    length = static_cast<size_t>(std::min<std::uint64_t>(m_unread, m_input.size()));
    // A short read means the file shrank under us: the entry is as good as damaged.
    if (m_archive.readAt(m_nextOffset, m_input.data(), length) != length)
        return false;
    data = m_input.data();
    m_nextOffset += length;
    m_unread -= length;
    return true;
}

bool ZipEntryReader::deliver(int fd, const unsigned char* data, size_t length, std::uint32_t& crc) {
    m_produced += length;
    if (m_produced > m_entry.size)
        return false;
    crc = static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
    return writeAll(fd, data, length);
}

ErrorCode ZipEntryReader::copyTo(int fd) {
    m_produced = 0;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    bool copied;
    if (m_entry.size == 0 && m_entry.compressedSize == 0)
        copied = true; // some writers store an empty file without even an empty deflate block
    else if (m_entry.method == Stored)
        copied = copyStored(fd, crc);
    else
        copied = copyDeflated(fd, crc);
    if (!copied || m_produced != m_entry.size || crc != m_entry.crc)
        return ExtractCopyFailed;
    return ErrorCode();
}

bool ZipEntryReader::copyStored(int fd, std::uint32_t& crc) {
    if (m_entry.compressedSize != m_entry.size)
        return false;
    const unsigned char* data;
    size_t length;
    while (nextInput(data, length)) {
        if (!deliver(fd, data, length, crc))
            return false;
    }
    return m_unread == 0;
}

bool ZipEntryReader::copyDeflated(int fd, std::uint32_t& crc) {
    if (!m_zlibReady) {
        if (inflateInit2(&m_zlib, -MAX_WBITS) != Z_OK)
            return false;
        m_zlibReady = true;
    } else if (inflateReset(&m_zlib) != Z_OK) {
        return false;
    }
    m_zlib.avail_in = 0;
    for (;;) {
        if (m_zlib.avail_in == 0) {
            const unsigned char* data;
            size_t length;
            if (!nextInput(data, length))
                return false; // the data ended before the deflate stream did
            m_zlib.next_in = const_cast<unsigned char*>(data);
            m_zlib.avail_in = static_cast<uInt>(length);
        }
        m_zlib.next_out = m_output.data();
        m_zlib.avail_out = static_cast<uInt>(m_output.size());
        const int result = inflate(&m_zlib, Z_NO_FLUSH);
        const size_t produced = m_output.size() - m_zlib.avail_out;
        if (produced > 0 && !deliver(fd, m_output.data(), produced, crc))
            return false;
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
    }
}

} // namespace SdkManager
