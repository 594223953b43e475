#pragma once

#include <wx/string.h>

class wxWindow;

namespace SdkManager {

// Gives a window the name a screen reader reads for it. Picture buttons and icons have no text of their own:
// their tooltip is only the description, so without a name they are read as a bare "button".
void setAccessibleName(wxWindow* window, const wxString& name);

// The name set for the window, or its toolkit default (a label's text); empty when it has none.
wxString accessibleName(wxWindow* window);

} // namespace SdkManager
