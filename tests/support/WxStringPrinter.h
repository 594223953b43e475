#pragma once

#include <wx/string.h>

#include <ostream>

// Lets gtest show a wxString as text in failure messages, not as a list of character codes.
inline void PrintTo(const wxString& text, std::ostream* out) {
    *out << '"' << text.utf8_str().data() << '"';
}
