#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SdkManager::LocalServices {

// Bytes of one served document, made of pieces: literal bytes, a deterministic filler of any length
// (so a benchmark can ask for a huge archive without the server holding it in memory) and ranges of
// files from a catalogue folder. Immutable once built and shared between request threads.
class Blob {
public:
    void append(std::string bytes);
    void appendFiller(std::uint64_t length);
    void appendFile(const std::string& path, std::uint64_t length);

    std::uint64_t size() const { return m_size; }

    // Appends up to `length` bytes from `offset` to `out`; false when a file piece cannot be read.
    bool read(std::uint64_t offset, std::uint64_t length, std::string& out) const;
    std::string readAll() const;

    // The filler byte at a position inside a filler piece; exposed so archive checksums can be computed
    // without materialising the filler.
    static const std::string& fillerBlock();

private:
    enum class Kind { Literal, Filler, File };
    struct Piece {
        Kind kind;
        std::uint64_t length;
        std::string bytes; // literal bytes, or the file path
    };
    std::vector<Piece> m_pieces;
    std::uint64_t m_size = 0;
};

using BlobPtr = std::shared_ptr<const Blob>;

} // namespace SdkManager::LocalServices
