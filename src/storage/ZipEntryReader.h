#pragma once

#include "core/ErrorCode.h"
#include "storage/ArchiveFile.h"
#include "storage/ZipEntryIndex.h"

#include <zlib.h>

#include <vector>

namespace SdkManager {

// Reads the data of one entry at a time from its place in the archive, inflates it and writes it to a
// file. Each extraction thread has one; they share the archive, which is read by offset. Memory is two
// fixed buffers and one inflate state, whatever the entry's size.
class ZipEntryReader {
public:
    explicit ZipEntryReader(const ArchiveFile& archive);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Finds the entry's data behind its local header. ExtractOpenEntryFailed when it cannot be read: a
    // method other than stored or deflated, encryption, a header or data outside the file.
    ErrorCode open(const ZipEntry& entry);
    // Writes the data of the entry last opened to the file. ExtractCopyFailed when it is damaged (it does
    // not inflate, or its size or checksum differs from the directory's) or cannot be written.
    ErrorCode copyTo(int fd);

private:
    bool nextInput(const unsigned char*& data, size_t& length);
    bool copyStored(int fd, std::uint32_t& crc);
    bool copyDeflated(int fd, std::uint32_t& crc);
    bool deliver(int fd, const unsigned char* data, size_t length, std::uint32_t& crc);

    const ArchiveFile& m_archive;
    std::vector<unsigned char> m_input;
    std::vector<unsigned char> m_output;
    z_stream m_zlib{};
    bool m_zlibReady = false;

    ZipEntry m_entry;
    std::uint64_t m_nextOffset = 0; // of the compressed data not read yet
    std::uint64_t m_unread = 0;     // compressed bytes not read yet
    size_t m_bufferedStart = 0;     // compressed data already in m_input from opening
    size_t m_bufferedEnd = 0;
    std::uint64_t m_produced = 0;
};

} // namespace SdkManager
