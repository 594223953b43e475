#pragma once

#include <wx/string.h>

#include <string>

namespace SdkManager {

// Percent-encodes every byte of the UTF-8 text except the unreserved characters (letters, digits, "-", ".",
// "_", "~"), so the result is one path segment or one query value whatever the text holds ("/", "?", "&",
// "#",
// "..", spaces or non-ASCII letters included).
std::string percentEncode(const std::string& bytes);
std::string percentEncode(const wxString& text);
inline std::string percentEncode(const char* text) {
    return percentEncode(std::string(text));
}

// The application/x-www-form-urlencoded form of one value: as percentEncode, but a blank becomes "+".
std::string formEncode(const std::string& bytes);
std::string formEncode(const wxString& text);
inline std::string formEncode(const char* text) {
    return formEncode(std::string(text));
}

} // namespace SdkManager
