#pragma once

#include "core/ErrorCode.h"
#include "core/Events.h"

#include <wx/containr.h>
#include <wx/scrolwin.h>
#include <wx/window.h>

class wxButton;

namespace SdkManager {

// The "Devices" tab: the device catalogue as a scrolling column of collapsible groups, "Fetching Devices"
// with the processing animation while the catalogue is empty, or the failure of the device list. Tab moves
// into the groups and down their buttons and rows.
class DevicesPanel : public wxNavigationEnabled<wxWindow> {
public:
    explicit DevicesPanel(wxWindow* parent);
    ~DevicesPanel() override;

    // Rebuilds the view from the manager's catalogue; every group starts collapsed.
    void populate();
    // Replaces the view by a centred text, with the processing animation when animated.
    void showMessage(const wxString& text, bool animated);

    // "Unable to download the device list. Error code: %d", with the sentence for that error.
    static wxString listFailureText(const ErrorCode& status);

    // The scrolled window of the device view; null while a message is shown.
    wxScrolledWindow* scrolledWindow() const { return m_scrolledWindow; }

private:
    void onDeviceListDownloaded(DownloadedEvent<void*>& event);
    // The line over a list that is not current: its date, or the failure when there is no date.
    wxString offlineText() const;
    // Fetches the font list again, and the device list after it.
    wxButton* makeRetryButton();
    // The failure with a Retry button, when there is nothing to list.
    void showListFailure();

    wxScrolledWindow* m_scrolledWindow = nullptr;
    ErrorCode m_listStatus; // of the last list fetch
};

} // namespace SdkManager
