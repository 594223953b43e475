/*
 * Turns text into URL-safe ASCII byte by byte: a wxString is first made UTF-8, then one shared
 * encoder serves both the percent and the form variant, which differ only in how a blank is
 * written.
 */
#include "services/UrlEncoding.h"

namespace SdkManager {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string encode(const std::string& bytes, bool blankAsPlus) {
    // "." and ".." as a whole would be read as a step within the path, not as a name.
    if (bytes == ".")
        return "%2E";
    if (bytes == "..")
        return "%2E%2E";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // Unsigned, because a negative char would shift to a negative index into kHex.
        const auto c = static_cast<unsigned char>(byte);
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ' && blankAsPlus) {
            out += '+';
        } else {
            out += '%';
            // High half first: a slash, 0x2F, becomes %2F, and an e with acute accent, bytes C3
            // A9, becomes %C3%A9.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    // The explicit length keeps the copy from ending at a zero byte.
    return std::string(buffer.data(), buffer.length());
}

} // namespace

std::string percentEncode(const std::string& bytes) {
    return encode(bytes, false);
}
std::string percentEncode(const wxString& text) {
    return encode(utf8(text), false);
}
std::string formEncode(const std::string& bytes) {
    return encode(bytes, true);
}
std::string formEncode(const wxString& text) {
    return encode(utf8(text), true);
}

} // namespace SdkManager
