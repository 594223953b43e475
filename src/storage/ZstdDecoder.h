#pragma once

#include "storage/ZipDecoder.h"

#include <zstd.h>

namespace SdkManager {

// Zstandard, as newer archivers write it, through libzstd. The window an entry may ask for is limited, so
// a crafted frame cannot make the decoder reserve more than that.
class ZstdDecoder final : public ZipDecoder {
public:
    // 2^27 bytes (128 MiB): the largest window of the standard compression levels.
    static constexpr int MaxWindowLog = 27;

    ZstdDecoder() = default;
    ~ZstdDecoder() override;
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    bool reset(std::uint64_t size, std::uint16_t flags) override;
    Result decode(const unsigned char*& input, size_t& inputLength, unsigned char*& output,
                  size_t& outputLength, bool lastInput) override;

private:
    ZSTD_DCtx* m_context = nullptr;
};

} // namespace SdkManager
