#include "storage/LzmaDecoder.h"

#include <algorithm>
#include <cstring>

namespace SdkManager {

namespace {

// General-purpose flag bit 1 of an LZMA entry: the stream ends with an end marker.
constexpr std::uint16_t EndMarkerFlag = 0x0002;

} // namespace

LzmaDecoder::~LzmaDecoder() {
    lzma_end(&m_stream);
}

bool LzmaDecoder::reset(std::uint64_t size, std::uint16_t flags) {
    m_size = size;
    m_endMarker = (flags & EndMarkerFlag) != 0;
    m_headerRead = 0;
    m_started = false;
    return true;
}

ZipDecoder::Result LzmaDecoder::startStream() {
    if (m_header[2] != 5 || m_header[3] != 0)
        return Result::Damaged;
    if (lzma_alone_decoder(&m_stream, MemoryLimit) != LZMA_OK)
        return Result::Damaged;
    unsigned char alone[AloneHeaderSize];
    std::memcpy(alone, &m_header[4], 5);
    const std::uint64_t size = m_endMarker ? ~std::uint64_t(0) : m_size;
    for (int i = 0; i < 8; ++i)
        alone[5 + i] = static_cast<unsigned char>(size >> (8 * i));
    m_stream.next_in = alone;
    m_stream.avail_in = sizeof alone;
    // The header produces no output: with no data after it, the decoder only reads it (and checks the
    // dictionary against the limit). It reads nothing while it has no room for output, so it gets some.
    unsigned char scratch;
    m_stream.next_out = &scratch;
    m_stream.avail_out = 1;
    const lzma_ret result = lzma_code(&m_stream, LZMA_RUN);
    if (result != LZMA_OK || m_stream.avail_in != 0 || m_stream.avail_out != 1)
        return Result::Damaged;
    m_started = true;
    return Result::Progress;
}

ZipDecoder::Result LzmaDecoder::decode(const unsigned char*& input, size_t& inputLength,
                                       unsigned char*& output, size_t& outputLength, bool lastInput) {
    if (!m_started) {
        const size_t take = std::min(ZipHeaderSize - m_headerRead, inputLength);
        std::memcpy(&m_header[m_headerRead], input, take);
        m_headerRead += take;
        input += take;
        inputLength -= take;
        if (m_headerRead < ZipHeaderSize)
            return Result::Progress;
        if (startStream() == Result::Damaged)
            return Result::Damaged;
    }
    m_stream.next_in = input;
    m_stream.avail_in = inputLength;
    m_stream.next_out = output;
    m_stream.avail_out = outputLength;
    const lzma_ret result = lzma_code(&m_stream, lastInput ? LZMA_FINISH : LZMA_RUN);
    input += inputLength - m_stream.avail_in;
    inputLength = m_stream.avail_in;
    output += outputLength - m_stream.avail_out;
    outputLength = m_stream.avail_out;
    switch (result) {
    case LZMA_STREAM_END:
        return Result::End;
    case LZMA_OK:
    case LZMA_BUF_ERROR:
        return Result::Progress;
    default: // damaged data, or a dictionary over the limit
        return Result::Damaged;
    }
}

} // namespace SdkManager
