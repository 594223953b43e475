#pragma once

#include "storage/ZipDecoder.h"

#include <lzma.h>

#include <array>

namespace SdkManager {

// LZMA as zip entries hold it, through liblzma: a small header (the encoder's version and the five bytes
// of properties), then the raw stream, which ends with a marker when the entry's flags say so and
// otherwise after the entry's size. The header is turned into the one of a ".lzma" file, whose decoder
// checks the size; the dictionary the properties ask for must fit a memory limit.
class LzmaDecoder final : public ZipDecoder {
public:
    // A dictionary larger than this is refused as damaged: no archiver's preset uses more than 64 MiB.
    static constexpr std::uint64_t MemoryLimit = 128ull << 20;

    LzmaDecoder() = default;
    ~LzmaDecoder() override;
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    bool reset(std::uint64_t size, std::uint16_t flags) override;
    Result decode(const unsigned char*& input, size_t& inputLength, unsigned char*& output,
                  size_t& outputLength, bool lastInput) override;

private:
    // Version (2 bytes), properties' length (2 bytes, always 5), properties (5 bytes).
    static constexpr size_t ZipHeaderSize = 9;
    // Properties (5 bytes), then the uncompressed size (8 bytes, all ones when a marker ends the stream).
    static constexpr size_t AloneHeaderSize = 13;

    Result startStream();

    lzma_stream m_stream = LZMA_STREAM_INIT;
    std::array<unsigned char, ZipHeaderSize> m_header{};
    size_t m_headerRead = 0;
    std::uint64_t m_size = 0;
    bool m_endMarker = false;
    bool m_started = false;
};

} // namespace SdkManager
