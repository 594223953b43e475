#pragma once

#include "Blob.h"

#include <cstdint>
#include <string>

namespace SdkManager::LocalServices {

// Writes a zip archive (stored entries, Unix permissions) into a Blob. Stored entries keep the
// archive size predictable, which the size options of the server rely on, and every extractor reads them.
class ZipWriter {
public:
    void addDirectory(const std::string& name);
    void addFile(const std::string& name, const std::string& bytes, unsigned mode = 0644);
    // An entry of `length` deterministic filler bytes, not held in memory.
    void addFiller(const std::string& name, std::uint64_t length, unsigned mode = 0644);

    // Size the archive will have once finished.
    std::uint64_t size() const { return m_offset + m_central.size() + 22; }

    Blob finish();

    static std::uint32_t crc32(const char* data, size_t length, std::uint32_t crc = 0);

    // Largest entry a plain (non-zip64) archive can hold.
    static constexpr std::uint64_t maxEntrySize = 0xFFFFFFFEull;

private:
    // Records the central directory entry and returns the local header that precedes the data.
    std::string addEntry(const std::string& name, std::uint32_t crc, std::uint64_t length, unsigned mode,
                         bool directory);

    Blob m_blob;
    std::string m_central;
    std::uint64_t m_offset = 0;
    std::uint16_t m_count = 0;
};

} // namespace SdkManager::LocalServices
