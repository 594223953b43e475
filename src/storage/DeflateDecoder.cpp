/*
 * Inflates raw deflate data piece by piece through one zlib stream, which is set up at the first
 * reset and reused for later entries.
 */
#include "storage/DeflateDecoder.h"

namespace SdkManager {

DeflateDecoder::~DeflateDecoder() {
    if (m_ready)
        inflateEnd(&m_stream);
}

bool DeflateDecoder::reset(std::uint64_t, std::uint16_t) {
    // Resetting keeps the memory zlib has already allocated and only forgets the previous entry's
    // progress.
    if (m_ready)
        return inflateReset(&m_stream) == Z_OK;
    m_stream = z_stream{};
    // Negative window bits tell zlib to expect no header or checksum around the data; MAX_WBITS
    // allows the largest window, 32 KB.
    m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    return m_ready;
}

ZipDecoder::Result DeflateDecoder::decode(const unsigned char*& input, size_t& inputLength,
                                          unsigned char*& output, size_t& outputLength, bool) {
    const uInt givenIn = clamped<uInt>(inputLength);
    const uInt givenOut = clamped<uInt>(outputLength);
    m_stream.next_in = const_cast<unsigned char*>(input);
    m_stream.avail_in = givenIn;
    m_stream.next_out = output;
    m_stream.avail_out = givenOut;
    const int result = inflate(&m_stream, Z_NO_FLUSH);
    // The caller's pointers and lengths move by what zlib used: 100 given and 30 left means 70.
    input += givenIn - m_stream.avail_in;
    inputLength -= givenIn - m_stream.avail_in;
    output += givenOut - m_stream.avail_out;
    outputLength -= givenOut - m_stream.avail_out;
    switch (result) {
    case Z_STREAM_END:
        return Result::End;
    case Z_OK:
    case Z_BUF_ERROR: // no progress possible with what was given: the caller gives more or stops
        return Result::Progress;
    default:
        return Result::Damaged;
    }
}

} // namespace SdkManager
