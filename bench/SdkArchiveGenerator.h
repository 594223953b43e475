#pragma once

#include <cstdint>
#include <string>

namespace SdkManager::Bench {

// Writes a zip archive shaped like an SDK: a few large binaries, a few hundred libraries and data files,
// thousands of small headers, sources and documents, in nested folders, deflated. Content is generated
// from a fixed seed, partly text (compresses well) and partly binary-like (compresses little).
struct ArchiveShape {
    std::uint64_t totalBytes = 200ull << 20;
    int files = 5000;
    std::uint32_t seed = 20240501;
};

struct ArchiveFigures {
    int files = 0;
    int folders = 0;
    std::uint64_t bytes = 0;        // uncompressed
    std::uint64_t archiveBytes = 0; // on disk
};

// Returns false when the archive could not be written.
bool generateSdkArchive(const std::string& path, const ArchiveShape& shape, ArchiveFigures& figures);

} // namespace SdkManager::Bench
