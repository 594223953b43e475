#include "storage/ZstdDecoder.h"

namespace SdkManager {

ZstdDecoder::~ZstdDecoder() {
    ZSTD_freeDCtx(m_context);
}

bool ZstdDecoder::reset(std::uint64_t, std::uint16_t) {
    if (!m_context) {
        m_context = ZSTD_createDCtx();
        if (!m_context || ZSTD_isError(ZSTD_DCtx_setParameter(m_context, ZSTD_d_windowLogMax, MaxWindowLog)))
            return false;
    }
    return !ZSTD_isError(ZSTD_DCtx_reset(m_context, ZSTD_reset_session_only));
}

ZipDecoder::Result ZstdDecoder::decode(const unsigned char*& input, size_t& inputLength,
                                       unsigned char*& output, size_t& outputLength, bool lastInput) {
    ZSTD_inBuffer in{input, inputLength, 0};
    ZSTD_outBuffer out{output, outputLength, 0};
    const size_t result = ZSTD_decompressStream(m_context, &out, &in);
    input += in.pos;
    inputLength -= in.pos;
    output += out.pos;
    outputLength -= out.pos;
    if (ZSTD_isError(result))
        return Result::Damaged;
    // 0: a frame is complete and flushed. An entry may hold several frames one after another; it ends
    // with the last one.
    if (result == 0 && inputLength == 0 && lastInput)
        return Result::End;
    return Result::Progress;
}

} // namespace SdkManager
