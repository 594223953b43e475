#pragma once

#include <cstddef>

namespace SdkManager {

// The limits on what a server may hand the program to hold in memory. Catalogues, manifests, profiles and
// token answers are a few hundred kilobytes at most; these leave room for catalogues far larger than any
// published, while a body that never ends or a document built to exhaust the parser stops here.
struct ResponseLimits {
    // A body received into memory (not a download to a file); past it the request ends with an error.
    static constexpr std::size_t maxBodyBytes = 32u * 1024u * 1024u;
    // A JSON document, whatever its source.
    static constexpr std::size_t maxJsonBytes = maxBodyBytes;
    // Arrays and objects within one another; real documents need fewer than ten.
    static constexpr unsigned maxJsonDepth = 64;
};

} // namespace SdkManager
