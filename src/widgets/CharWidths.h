#pragma once

#include <wx/string.h>

class wxWindow;

namespace SdkManager {

// The width of a one-line text in a window's font told from the width of each of its characters, each
// measured once for the font (for the life of the program), without laying the text out. It leaves out
// kerning and ligatures, so it is close but not exact: a caller that must know on which side of a limit a
// text lies measures the texts that come near the limit.
class CharWidths {
public:
    explicit CharWidths(wxWindow* window);

    // The estimate, or -1 for a text with other characters than printable ASCII (not estimated).
    int estimate(const wxString& text);

private:
    static constexpr int kFirst = 0x20;
    static constexpr int kCount = 0x7f - kFirst;

    wxWindow* m_window;
    int* m_widths; // by character from kFirst, 0 until measured; shared by every window with the font
};

} // namespace SdkManager
