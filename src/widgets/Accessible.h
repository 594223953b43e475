#pragma once

#include <wx/string.h>

class wxWindow;

namespace SdkManager::Accessible {

// The name a screen reader reads for the control, in place of what the toolkit derives from its label. A
// picture button has no label of its own: its name says what it does and to what ("Delete Lumora 8.1.1").
void setName(wxWindow* window, const wxString& name);

// The name the accessibility layer reports for the control now (empty when it has none).
wxString name(wxWindow* window);

// Makes the buttons, labels and text fields of a closed window answer the accessibility layer as defunct,
// where the toolkit gives no answer and a critical warning is printed for each question a screen reader asks.
// Call once, after the toolkit has started and before the first window.
void guardClosedControlStates();

} // namespace SdkManager::Accessible
