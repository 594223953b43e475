/*
 * Maps a zip method number to the decoder class that unpacks it. The two switches have to agree on
 * the compressed methods, since callers ask isSupported first and create later.
 */
#include "storage/ZipDecoder.h"

#include "storage/Bzip2Decoder.h"
#include "storage/DeflateDecoder.h"
#include "storage/LzmaDecoder.h"
#include "storage/ZstdDecoder.h"

namespace SdkManager {

bool ZipDecoder::isSupported(std::uint16_t method) {
    switch (method) {
    case Stored:
    case Deflated:
    case Bzip2:
    case Lzma:
    case Zstandard:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<ZipDecoder> ZipDecoder::create(std::uint16_t method) {
    switch (method) {
    case Deflated:
        return std::make_unique<DeflateDecoder>();
    case Bzip2:
        return std::make_unique<Bzip2Decoder>();
    case Lzma:
        return std::make_unique<LzmaDecoder>();
    case Zstandard:
        return std::make_unique<ZstdDecoder>();
    // Stored ends here although isSupported accepts it: ZipEntryReader copies such data without a
    // decoder.
    default:
        return nullptr;
    }
}

} // namespace SdkManager
