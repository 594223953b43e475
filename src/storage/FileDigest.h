#pragma once

#include <string>

namespace SdkManager {

// Checksums of files on disk, read in pieces so that an archive of any size costs a fixed amount of memory.
class FileDigest {
public:
    // The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits; empty when it cannot be read.
    static std::string sha256(const std::string& path);
    // The digest text in the form sha256 gives when it is one (either case of the letters); empty otherwise,
    // so that a malformed digest from outside counts as none.
    static std::string normalisedSha256(const std::string& text);
};

} // namespace SdkManager
