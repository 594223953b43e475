#include "ui/devices/DevicesPanel.h"

#include "devices/DeviceList.h"
#include "devices/DeviceManager.h"
#include "ui/devices/DeviceGroupPanel.h"
#include "widgets/MessageFace.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include <cstdint>
#include <map>

namespace SdkManager {

namespace {

// Extra sentences for list failures whose value tells the user what to do.
const std::map<std::uint32_t, wxString>& errorHints() {
    static const std::map<std::uint32_t, wxString> hints = {
        // Log-out is the File menu's "Logout" item.
        {50332049u, _("Your login has expired. Please log out using File > Logout and log back in.")},
    };
    return hints;
}

} // namespace

DevicesPanel::DevicesPanel(wxWindow* parent) {
    Create(parent, wxID_ANY);
    populate();
    wxTheApp->Bind(EVT_DEVICE_LIST_DOWNLOADED, &DevicesPanel::onDeviceListDownloaded, this);
}

DevicesPanel::~DevicesPanel() {
    wxTheApp->Unbind(EVT_DEVICE_LIST_DOWNLOADED, &DevicesPanel::onDeviceListDownloaded, this);
}

wxString DevicesPanel::listFailureText(const ErrorCode& status) {
    wxString text = wxString::Format(_("Unable to download the device list. Error code: %d"), status.value());
    const auto hint = errorHints().find(status.value());
    if (hint != errorHints().end())
        text += "\n\n" + hint->second;
    return text;
}

void DevicesPanel::populate() {
    // Not frozen: the toolkit draws once after the handler, and thawing would walk every new window.
    DestroyChildren();
    m_scrolledWindow = nullptr;

    std::vector<std::shared_ptr<Device>> devices;
    DeviceManager::instance().getDevices(devices);
    if (devices.empty()) {
        showMessage(_("Fetching Devices"), true);
        return;
    }

    m_scrolledWindow =
        new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
    m_scrolledWindow->SetScrollRate(5, 5);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(m_scrolledWindow, 1, wxEXPAND | wxALL, 5);

    auto* groupsSizer = new wxBoxSizer(wxVERTICAL);
    for (const DeviceGroup& group : groupDevices(devices))
        groupsSizer->Add(new DeviceGroupPanel(m_scrolledWindow, group.name, group.devices), 0,
                         wxEXPAND | wxALL, 5);

    m_scrolledWindow->SetSizer(groupsSizer);
    SetSizer(panelSizer);
    Layout();
}

void DevicesPanel::showMessage(const wxString& text, bool animated) {
    wxWindowUpdateLocker noUpdates(this);
    DestroyChildren();
    m_scrolledWindow = nullptr;

    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    panelSizer->Add(new MessageFace(this, text, animated), 1, wxEXPAND);
    SetSizer(panelSizer);
    Layout();
}

void DevicesPanel::onDeviceListDownloaded(DownloadedEvent<void*>& event) {
    const ErrorCode status = event.getStatus();
    // Other windows may listen for the list too.
    event.Skip();
    if (status.isSuccess())
        populate();
    else
        showMessage(listFailureText(status), false);
}

} // namespace SdkManager
