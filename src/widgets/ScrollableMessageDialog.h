#pragma once

#include <wx/dialog.h>

namespace SdkManager {

// A message box of fixed size whose text scrolls: lists of devices can be long. Its OK button ends the
// modal loop with wxID_OK.
class ScrollableMessageDialog : public wxDialog {
public:
    ScrollableMessageDialog(wxWindow* parent, const wxString& title, const wxString& message);
};

} // namespace SdkManager
