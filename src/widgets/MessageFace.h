#pragma once

#include <wx/panel.h>

namespace SdkManager {

// The face a tab shows instead of its table: a centred line of text ("Fetching SDKs", a failure), with the
// processing animation below it while something loads.
class MessageFace : public wxPanel {
public:
    MessageFace(wxWindow* parent, const wxString& text, bool animated);
};

} // namespace SdkManager
