#pragma once

#include "storage/ZipDecoder.h"

#include <bzlib.h>

namespace SdkManager {

// bzip2, as 7-Zip and Python's zipfile write it, through libbz2. Its state (about 3.6 MB at most, by the
// block size the stream states) is made anew for each entry: libbz2 has no reset.
class Bzip2Decoder final : public ZipDecoder {
public:
    Bzip2Decoder() = default;
    ~Bzip2Decoder() override;
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    bool reset(std::uint64_t size, std::uint16_t flags) override;
    Result decode(const unsigned char*& input, size_t& inputLength, unsigned char*& output,
                  size_t& outputLength, bool lastInput) override;

private:
    void end();

    bz_stream m_stream{};
    bool m_ready = false;
};

} // namespace SdkManager
