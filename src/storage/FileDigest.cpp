/*
 * Hashes files with libsodium and brings digest texts from elsewhere into the same lower-case
 * form, so that the two can be compared as plain strings.
 */
#include "storage/FileDigest.h"

#include <sodium.h>

#include <cctype>
#include <fstream>
#include <vector>

namespace SdkManager {

std::string FileDigest::sha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || sodium_init() < 0)
        return std::string();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and ends the loop, yet its bytes still count: 70000
        // bytes arrive as 65536 and then 4464.
        const std::streamsize got = in.gcount();
        if (got > 0)
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
    }
    // Reaching the end sets only the eof and fail bits; bad means a real read error, and a digest
    // of part of the file must not be returned.
    if (in.bad())
        return std::string();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof digest);
    for (unsigned char byte : digest) {
        // High half first: the byte 0xA7 becomes "a7".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string FileDigest::normalisedSha256(const std::string& text) {
    if (text.size() != 2 * crypto_hash_sha256_BYTES)
        return std::string();
    std::string lower;
    lower.reserve(text.size());
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::string();
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

} // namespace SdkManager
