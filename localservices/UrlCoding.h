#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace SdkManager::LocalServices {

// Percent-decoding of the parts of a request. The server routes on the raw request target itself, so
// that an encoded "/" inside an argument stays part of that argument instead of starting a new segment.
class UrlCoding {
public:
    using Params = std::multimap<std::string, std::string>;

    // Decodes %XX escapes; with plusIsSpace, "+" becomes a blank (query strings and form bodies).
    // Returns nothing for a malformed escape, so a broken request is refused rather than guessed at.
    static std::optional<std::string> decode(const std::string& text, bool plusIsSpace);

    // Splits "/a/b%2Fc/" into {"a", "b/c", ""}; nothing when a segment is malformed.
    static std::optional<std::vector<std::string>> splitPath(const std::string& rawPath);

    // Parses "k=v&k2=v2" (form bodies and query strings); nothing when an escape is malformed.
    static std::optional<Params> parseForm(const std::string& text);

    static std::string first(const Params& params, const std::string& key);

    static std::string encodeComponent(const std::string& text);
    static std::string htmlEscape(const std::string& text);
};

} // namespace SdkManager::LocalServices
