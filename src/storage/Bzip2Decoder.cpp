/*
 * Decompresses bzip2 data piece by piece through one libbz2 stream. A successful reset must come
 * before decode, which is then called until it reports the end or damage.
 */
#include "storage/Bzip2Decoder.h"

namespace SdkManager {

Bzip2Decoder::~Bzip2Decoder() {
    end();
}

void Bzip2Decoder::end() {
    if (m_ready)
        BZ2_bzDecompressEnd(&m_stream);
    // Clearing the flag keeps a second call, such as the destructor's after a failed reset, from
    // releasing the state twice.
    m_ready = false;
}

bool Bzip2Decoder::reset(std::uint64_t, std::uint16_t) {
    end();
    m_stream = bz_stream{};
    m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
    return m_ready;
}

ZipDecoder::Result Bzip2Decoder::decode(const unsigned char*& input, size_t& inputLength,
                                        unsigned char*& output, size_t& outputLength, bool) {
    // libbz2 counts in unsigned int, so the size_t lengths are narrowed first.
    const unsigned givenIn = clamped<unsigned>(inputLength);
    const unsigned givenOut = clamped<unsigned>(outputLength);
    m_stream.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(input));
    m_stream.avail_in = givenIn;
    m_stream.next_out = reinterpret_cast<char*>(output);
    m_stream.avail_out = givenOut;
    const int result = BZ2_bzDecompress(&m_stream);
    // Given minus left is what was used: 100 given and 30 left moves the input on by 70.
    input += givenIn - m_stream.avail_in;
    inputLength -= givenIn - m_stream.avail_in;
    output += givenOut - m_stream.avail_out;
    outputLength -= givenOut - m_stream.avail_out;
    switch (result) {
    case BZ_STREAM_END:
        return Result::End;
    case BZ_OK:
        return Result::Progress;
    default:
        return Result::Damaged;
    }
}

} // namespace SdkManager
