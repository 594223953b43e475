#pragma once

#include "core/ErrorCode.h"
#include "storage/ArchiveFile.h"
#include "storage/ZipDecoder.h"
#include "storage/ZipEntryIndex.h"

#include <map>
#include <memory>
#include <vector>

namespace SdkManager {

// Reads the data of one entry at a time from its place in the archive, decodes it and writes it to a
// file. Each extraction thread has one; they share the archive, which is read by offset. Memory is two
// fixed buffers and one decoder per method met, whatever the entry's size.
class ZipEntryReader {
public:
    explicit ZipEntryReader(const ArchiveFile& archive);
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // The code of an entry this program cannot unpack (encrypted, or a method it has no decoder for),
    // or success.
    static ErrorCode unsupported(const ZipEntry& entry);

    // Finds the entry's data behind its local header. A code of unsupported(), or ExtractArchiveDamaged
    // when the header or the data lies outside the file.
    ErrorCode open(const ZipEntry& entry);
    // Writes the data of the entry last opened to the file. ExtractArchiveDamaged when the data does not
    // decode or differs from the directory's size or checksum; ExtractCopyFailed when the file cannot be
    // written.
    ErrorCode copyTo(int fd);

private:
    enum class Outcome { Copied, Damaged, WriteFailed };

    bool nextInput(const unsigned char*& data, size_t& length);
    bool lastInput() const { return m_bufferedEnd == m_bufferedStart && m_unread == 0; }
    Outcome copyStored(int fd);
    Outcome copyCompressed(int fd, ZipDecoder& decoder);
    Outcome deliver(int fd, const unsigned char* data, size_t length);
    ZipDecoder* decoderFor(std::uint16_t method);

    const ArchiveFile& m_archive;
    std::vector<unsigned char> m_input;
    std::vector<unsigned char> m_output;
    std::map<std::uint16_t, std::unique_ptr<ZipDecoder>> m_decoders;

    ZipEntry m_entry;
    std::uint64_t m_nextOffset = 0; // of the compressed data not read yet
    std::uint64_t m_unread = 0;     // compressed bytes not read yet
    size_t m_bufferedStart = 0;     // compressed data already in m_input from opening
    size_t m_bufferedEnd = 0;
    std::uint64_t m_produced = 0;
    std::uint32_t m_crc = 0;
};

} // namespace SdkManager
