/*
 * Builds a document as a list of pieces and copies any byte range of it out on demand. The append
 * methods only record pieces and add up the total size; filler is produced and files are opened
 * when read walks the list. Positions are therefore offsets into the pieces laid end to end in the
 * order they were appended.
 */
#include "Blob.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace SdkManager::LocalServices {

void Blob::append(std::string bytes) {
    if (bytes.empty())
        return;
    m_size += bytes.size();
    // Braced initialisers are evaluated left to right, so the size is taken before the string is
    // moved away.
    m_pieces.push_back({Kind::Literal, bytes.size(), std::move(bytes)});
}

void Blob::appendFiller(std::uint64_t length) {
    if (length == 0)
        return;
    m_size += length;
    m_pieces.push_back({Kind::Filler, length, std::string()});
}

void Blob::appendFile(const std::string& path, std::uint64_t length) {
    if (length == 0)
        return;
    m_size += length;
    // The file is not opened here; a missing or too short one shows up as a failed read.
    m_pieces.push_back({Kind::File, length, path});
}

const std::string& Blob::fillerBlock() {
    // Pseudo-random bytes so that the filler does not compress to nothing in transit.
    static const std::string block = [] {
        std::string bytes(65536, '\0');
        // A fixed, nonzero start gives the same block on every run; a zero state would stay zero
        // through the shifts.
        std::uint32_t state = 0x9E3779B9u;
        for (char& c : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = static_cast<char>(state & 0xFF);
        }
        return bytes;
    }();
    return block;
}

// With pieces of 10 and 20 bytes, read(5, 10) takes 5 bytes at position 5 of the first, then
// offset is 10 and the last 5 come from the start of the second. A range past the end yields fewer
// bytes and still returns true.
bool Blob::read(std::uint64_t offset, std::uint64_t length, std::string& out) const {
    std::uint64_t pieceStart = 0;
    for (const Piece& piece : m_pieces) {
        if (length == 0)
            break;
        std::uint64_t pieceEnd = pieceStart + piece.length;
        if (offset < pieceEnd) {
            std::uint64_t inPiece = offset - pieceStart;
            std::uint64_t count = std::min(length, piece.length - inPiece);
            switch (piece.kind) {
            case Kind::Literal:
                out.append(piece.bytes, inPiece, count);
                break;
            case Kind::Filler: {
                const std::string& block = fillerBlock();
                std::uint64_t done = 0;
                while (done < count) {
                    // The block repeats: 10 bytes from position 65530 are 6 from its end and 4
                    // from its start.
                    std::uint64_t at = (inPiece + done) % block.size();
                    std::uint64_t chunk = std::min<std::uint64_t>(count - done, block.size() - at);
                    out.append(block, at, chunk);
                    done += chunk;
                }
                break;
            }
            case Kind::File: {
                int fd = ::open(piece.bytes.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    return false;
                size_t before = out.size();
                out.resize(before + count);
                std::uint64_t done = 0;
                while (done < count) {
                    // pread may deliver less than asked, hence the loop. Zero means the file ends
                    // before the piece does and counts as failure.
                    ssize_t got = ::pread(fd, &out[before + done], count - done, inPiece + done);
                    if (got <= 0) {
                        ::close(fd);
                        // Drops only this piece's bytes; those of earlier pieces stay in out.
                        out.resize(before);
                        return false;
                    }
                    done += static_cast<std::uint64_t>(got);
                }
                ::close(fd);
                break;
            }
            }
            offset += count;
            length -= count;
        }
        pieceStart = pieceEnd;
    }
    return true;
}

std::string Blob::readAll() const {
    std::string out;
    out.reserve(m_size);
    // A failed read and an empty blob both give an empty string.
    if (!read(0, m_size, out))
        return std::string();
    return out;
}

} // namespace SdkManager::LocalServices
