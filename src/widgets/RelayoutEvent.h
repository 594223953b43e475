#pragma once

#include <wx/event.h>

namespace SdkManager {

// Sent by a panel whose size changed (a group of the Devices tab opened or closed): as a command event it
// travels up the parent chain, and the frame that holds the panel lays its page out again. The panel needs
// to know nothing about that frame.
wxDECLARE_EVENT(EVT_RELAYOUT_REQUEST, wxCommandEvent);

// Sends the request up from the window.
void requestRelayout(wxWindow* from);

} // namespace SdkManager
