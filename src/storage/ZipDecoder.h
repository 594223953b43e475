#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace SdkManager {

// Turns the compressed data of zip entries back into their content, one entry after another: a reader
// keeps one decoder per method and resets it for each entry, so its state is allocated once per thread.
// Every decoder works on the caller's bounded buffers and has a bounded state of its own, whatever the
// archive asks for.
class ZipDecoder {
public:
    enum class Result {
        Progress, // call again: with more input, or with room for more output
        End,      // the compressed stream is complete
        Damaged,  // the data cannot be decoded
    };
    // The methods, by the number the archive gives them.
    enum Method : std::uint16_t {
        Stored = 0,
        Deflated = 8,
        Deflate64 = 9,
        Bzip2 = 12,
        Lzma = 14,
        Zstandard = 93,
        Ppmd = 98,
    };

    virtual ~ZipDecoder() = default;

    // Prepares for a new entry of the given sizes and general-purpose flags (LZMA reads whether its
    // stream ends with a marker from them). False when the decoder cannot be set up.
    virtual bool reset(std::uint64_t size, std::uint16_t flags) = 0;
    // Decodes as much of [input, input + inputLength) into [output, output + outputLength) as fits,
    // advancing both. lastInput says that no compressed data follows what is given.
    virtual Result decode(const unsigned char*& input, size_t& inputLength, unsigned char*& output,
                          size_t& outputLength, bool lastInput) = 0;

    // True for the methods a decoder exists for (stored data needs none).
    static bool isSupported(std::uint16_t method);
    // A new decoder for a supported compressed method, or null.
    static std::unique_ptr<ZipDecoder> create(std::uint16_t method);

protected:
    // A length in the counter type of a library that counts in 32 bits; the buffers given are far
    // smaller, but a cast must not wrap.
    template <typename Count> static Count clamped(size_t length) {
        return static_cast<Count>(std::min<size_t>(length, std::numeric_limits<Count>::max()));
    }
};

} // namespace SdkManager
