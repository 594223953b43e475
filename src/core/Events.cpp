/*
 * Gives each application event its own type number, assigned at run time, and passes finished
 * events to the application object.
 */
#include "core/Events.h"

#include <wx/app.h>

namespace SdkManager {

wxDEFINE_EVENT(EVT_FONT_LIST_DOWNLOADED, DownloadedEvent<void*>);
wxDEFINE_EVENT(EVT_DEVICE_LIST_DOWNLOADED, DownloadedEvent<void*>);
wxDEFINE_EVENT(EVT_SDK_LIST_DOWNLOADED, DownloadedEvent<void*>);
wxDEFINE_EVENT(EVT_LOGIN_COMPLETE, wxCommandEvent);
wxDEFINE_EVENT(EVT_WIZARD_COMPLETE, wxCommandEvent);
wxDEFINE_EVENT(EVT_SDK_DOWNLOADED, DownloadedEvent<SdkPtr>);
wxDEFINE_EVENT(EVT_SDK_DELETED, DeletedEvent<SdkPtr>);
wxDEFINE_EVENT(EVT_DEVICE_DELETED, DeletedEvent<DevicePtr>);
wxDEFINE_EVENT(EVT_DEVICE_DOWNLOADED, DownloadedEvent<DevicePtr>);
wxDEFINE_EVENT(EVT_DEVICES_DOWNLOADED, ListEvent<DevicePtr>);
wxDEFINE_EVENT(EVT_DEVICES_AVAILABLE, ListEvent<DevicePtr>);
wxDEFINE_EVENT(EVT_SDKS_DOWNLOADED, ListEvent<SdkPtr>);
wxDEFINE_EVENT(EVT_SDKS_AVAILABLE, ListEvent<SdkPtr>);
wxDEFINE_EVENT(EVT_APP_UPDATE_AVAILABLE, wxThreadEvent);

// Takes ownership in both branches: wxWidgets deletes a queued event after handling it, and
// without an application it is deleted here. The event must come from new, and the caller must not
// touch it afterwards.
void queueToApp(wxEvent* event) {
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->QueueEvent(event);
    else
        delete event;
}

} // namespace SdkManager
