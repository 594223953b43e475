/*
 * The request is handled synchronously: when requestRelayout returns, the handlers have run; from
 * must not be null.
 */
#include "widgets/RelayoutEvent.h"

#include <wx/window.h>

namespace SdkManager {

wxDEFINE_EVENT(EVT_RELAYOUT_REQUEST, wxCommandEvent);

void requestRelayout(wxWindow* from) {
    wxCommandEvent event(EVT_RELAYOUT_REQUEST, from->GetId());
    event.SetEventObject(from);
    from->ProcessWindowEvent(event);
}

} // namespace SdkManager
