#pragma once

#include <wx/dialog.h>

namespace SdkManager {

// The "About" dialog: product name, version, copyright and four links.
class AboutWindow : public wxDialog {
public:
    explicit AboutWindow(wxWindow* parent);

    // "Copyright © 2020-<build year> Tarvex", or the first year alone when the build is from that year.
    static wxString copyrightLine(int buildYear);
    // The year this window was compiled, from the compiler's build date.
    static int buildYear();
};

} // namespace SdkManager
