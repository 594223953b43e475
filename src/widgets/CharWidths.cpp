#include "widgets/CharWidths.h"

#include <wx/font.h>
#include <wx/window.h>

#include <algorithm>
#include <array>
#include <map>

namespace SdkManager {

CharWidths::CharWidths(wxWindow* window) : m_window(window) {
    // By the font's description (family, style, size): a few fonts at most in a program's life.
    static std::map<wxString, std::array<int, kCount>> byFont;
    auto& widths = byFont.try_emplace(window->GetFont().GetNativeFontInfoDesc()).first->second;
    m_widths = widths.data();
}

int CharWidths::estimate(const wxString& text) {
    int width = 0;
    for (const wxUniChar c : text) {
        const auto code = static_cast<int>(c.GetValue());
        if (code < kFirst || code >= kFirst + kCount)
            return -1;
        int& measured = m_widths[code - kFirst];
        if (measured == 0)
            measured = std::max(m_window->GetTextExtent(wxString(c)).x, 1);
        width += measured;
    }
    return width;
}

} // namespace SdkManager
