/*
 * Declares a decoder whose zlib stream outlives single entries: reset starts an entry, then
 * repeated decode calls advance the caller's buffers.
 */
#pragma once

#include "storage/ZipDecoder.h"

#include <zlib.h>

namespace SdkManager {

// Raw deflate, as zip entries hold it, through zlib.
class DeflateDecoder final : public ZipDecoder {
public:
    DeflateDecoder() = default;
    ~DeflateDecoder() override;
    DeflateDecoder(const DeflateDecoder&) = delete;
    DeflateDecoder& operator=(const DeflateDecoder&) = delete;

    bool reset(std::uint64_t size, std::uint16_t flags) override;
    Result decode(const unsigned char*& input, size_t& inputLength, unsigned char*& output,
                  size_t& outputLength, bool lastInput) override;

private:
    z_stream m_stream{};
    // True while zlib holds allocated state, which the destructor must then free.
    bool m_ready = false;
};

} // namespace SdkManager
