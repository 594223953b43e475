#include "storage/ZipEntryReader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace SdkManager {

namespace {

constexpr size_t InputSize = 64 << 10;
constexpr size_t OutputSize = 64 << 10;
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr size_t LocalHeaderSize = 30;
// Read with the header, so that a small entry takes one read: its name and extra fields are rarely
// longer than this.
constexpr size_t HeaderSlack = 1024;
// Traditional encryption, and strong encryption: neither is ever unpacked.
constexpr std::uint16_t EncryptedFlags = 0x0001 | 0x0040;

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

ErrorCode ZipEntryReader::unsupported(const ZipEntry& entry) {
    if (entry.flags & EncryptedFlags)
        return ExtractMethodUnsupported;
    if (ZipDecoder::isSupported(entry.method))
        return ErrorCode();
    switch (entry.method) {
    case ZipDecoder::Deflate64:
        return ExtractMethodDeflate64;
    case ZipDecoder::Ppmd:
        return ExtractMethodPpmd;
    default:
        return ExtractMethodUnsupported;
    }
}

ErrorCode ZipEntryReader::open(const ZipEntry& entry) {
    m_entry = entry;
    m_bufferedStart = m_bufferedEnd = 0;
    const ErrorCode refused = unsupported(entry);
    if (!refused.isSuccess())
        return refused;
    if (!m_archive.holds(entry.localHeaderOffset, LocalHeaderSize) || entry.compressedSize > m_archive.size())
        return ExtractArchiveDamaged;
    const size_t want = static_cast<size_t>(
        std::min<std::uint64_t>(InputSize, LocalHeaderSize + HeaderSlack + entry.compressedSize));
    const size_t got = m_archive.readAt(entry.localHeaderOffset, m_input.data(), want);
    if (got < LocalHeaderSize || little(m_input.data(), 4) != LocalHeaderSignature)
        return ExtractArchiveDamaged;
    // The local header's own sizes may be zero (they follow the data) or Zip64 markers: only its name
    // and extra lengths are taken from it, to find where the data begins.
    const size_t headerEnd = LocalHeaderSize + little(&m_input[26], 2) + little(&m_input[28], 2);
    const std::uint64_t dataOffset = entry.localHeaderOffset + headerEnd;
    if (!m_archive.holds(dataOffset, entry.compressedSize))
        return ExtractArchiveDamaged;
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

ZipEntryReader::Outcome ZipEntryReader::deliver(int fd, const unsigned char* data, size_t length) {
    if (length == 0)
        return Outcome::Copied;
    m_produced += length;
    if (m_produced > m_entry.size)
        return Outcome::Damaged; // more than the directory says: stop before it fills the disk
    m_crc = static_cast<std::uint32_t>(crc32(m_crc, data, static_cast<uInt>(length)));
    return writeAll(fd, data, length) ? Outcome::Copied : Outcome::WriteFailed;
}

ZipDecoder* ZipEntryReader::decoderFor(std::uint16_t method) {
    std::unique_ptr<ZipDecoder>& decoder = m_decoders[method];
    if (!decoder)
        decoder = ZipDecoder::create(method);
    return decoder.get();
}

ErrorCode ZipEntryReader::copyTo(int fd) {
    m_produced = 0;
    m_crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    Outcome outcome = Outcome::Damaged;
    if (m_entry.size == 0 && m_entry.compressedSize == 0) {
        outcome = Outcome::Copied; // some writers store an empty file without even an empty stream
    } else if (m_entry.method == ZipDecoder::Stored) {
        outcome = copyStored(fd);
    } else if (ZipDecoder* decoder = decoderFor(m_entry.method)) {
        if (decoder->reset(m_entry.size, m_entry.flags))
            outcome = copyCompressed(fd, *decoder);
    }
    if (outcome == Outcome::WriteFailed)
        return ExtractCopyFailed;
    if (outcome != Outcome::Copied || m_produced != m_entry.size || m_crc != m_entry.crc)
        return ExtractArchiveDamaged;
    return ErrorCode();
}

ZipEntryReader::Outcome ZipEntryReader::copyStored(int fd) {
    if (m_entry.compressedSize != m_entry.size)
        return Outcome::Damaged;
    const unsigned char* data;
    size_t length;
    while (nextInput(data, length)) {
        const Outcome outcome = deliver(fd, data, length);
        if (outcome != Outcome::Copied)
            return outcome;
    }
    return m_unread == 0 ? Outcome::Copied : Outcome::Damaged;
}

ZipEntryReader::Outcome ZipEntryReader::copyCompressed(int fd, ZipDecoder& decoder) {
    const unsigned char* input = nullptr;
    size_t inputLength = 0;
    // A decoder that filled the output may still hold the end of the stream although every byte of input
    // was given to it: it is called again before more input is asked for.
    bool outputFull = false;
    for (;;) {
        if (inputLength == 0 && !outputFull && !lastInput() && !nextInput(input, inputLength))
            return Outcome::Damaged; // the file shrank under us
        unsigned char* output = m_output.data();
        size_t room = m_output.size();
        const size_t given = inputLength;
        const ZipDecoder::Result result = decoder.decode(input, inputLength, output, room, lastInput());
        const size_t produced = m_output.size() - room;
        const Outcome outcome = deliver(fd, m_output.data(), produced);
        if (outcome != Outcome::Copied)
            return outcome;
        if (result == ZipDecoder::Result::End)
            return Outcome::Copied;
        if (result == ZipDecoder::Result::Damaged)
            return Outcome::Damaged;
        outputFull = room == 0;
        // Room left, and nothing was taken nor given back: with no input left the data ended before the
        // stream did; with input left the decoder is stuck on it.
        if (!outputFull && produced == 0 && inputLength == given && (inputLength > 0 || lastInput()))
            return Outcome::Damaged;
    }
}

} // namespace SdkManager
