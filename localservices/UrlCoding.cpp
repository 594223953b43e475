/*
 * Turns the raw text of requests into decoded strings, and encodes text for URLs and HTML.
 * splitPath() and parseForm() cut at their separators first and pass the pieces to decode()
 * afterwards, so an escaped separator stays data. One malformed escape makes the whole call return
 * nothing instead of a partial result. The functions keep no state between calls.
 */
#include "UrlCoding.h"

namespace SdkManager::LocalServices {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> UrlCoding::decode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must exist: with i = 0, "%41" has size 3 and passes, while "%4" has size
            // 2 and is refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::vector<std::string>> UrlCoding::splitPath(const std::string& rawPath) {
    std::vector<std::string> segments;
    if (rawPath.empty() || rawPath[0] != '/')
        return std::nullopt;
    size_t start = 1;
    while (true) {
        size_t end = rawPath.find('/', start);
        std::string raw = rawPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A "+" in a path is kept as it is. The path "/" gives one empty segment.
        auto decoded = decode(raw, false);
        if (!decoded)
            return std::nullopt;
        segments.push_back(*decoded);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return segments;
}

std::optional<UrlCoding::Params> UrlCoding::parseForm(const std::string& text) {
    Params params;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        std::string pair = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!pair.empty()) {
            // The first "=" splits the pair, so "a=b=c" gives "a" and "b=c". Without one, npos
            // makes the whole pair the key and the value is empty. Empty pairs, as in "a=1&&b=2",
            // are skipped, and repeated keys are kept.
            size_t equals = pair.find('=');
            auto key = decode(pair.substr(0, equals), true);
            auto value = decode(equals == std::string::npos ? std::string() : pair.substr(equals + 1), true);
            if (!key || !value)
                return std::nullopt;
            params.emplace(*key, *value);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return params;
}

std::string UrlCoding::first(const Params& params, const std::string& key) {
    auto it = params.find(key);
    // A missing key and an empty value look the same to the caller.
    return it == params.end() ? std::string() : it->second;
}

std::string UrlCoding::encodeComponent(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The byte is unsigned so that 0xC3 indexes digits with 12 and 3 and gives "%C3"; a negative
    // char would index outside the table.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string UrlCoding::htmlEscape(const std::string& text) {
    std::string out;
    // The text is replaced in one pass, so the ampersand of an inserted entity is not escaped
    // again.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace SdkManager::LocalServices
