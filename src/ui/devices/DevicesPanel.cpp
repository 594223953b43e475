#include "ui/devices/DevicesPanel.h"

#include "devices/DeviceList.h"
#include "devices/DeviceManager.h"
#include "ui/devices/DeviceGroupPanel.h"
#include "widgets/Gif.h"

#include <wx/app.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include <cstdint>
#include <map>

namespace SdkManager {

namespace {

// Extra sentences for list failures whose value tells the user what to do.
const std::map<std::uint32_t, wxString>& errorHints() {
    static const std::map<std::uint32_t, wxString> hints = {
        {50332049u,
         _("Your login has expired. Please log out using the Preferences window and log back in.")},
    };
    return hints;
}

} // namespace

DevicesPanel::DevicesPanel(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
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
    // One redraw for the whole rebuild instead of one per group.
    wxWindowUpdateLocker noUpdates(this);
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

    auto* panel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    panelSizer->Add(panel, 1, wxEXPAND);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddStretchSpacer();
    auto* textRow = new wxBoxSizer(wxHORIZONTAL);
    textRow->AddStretchSpacer();
    textRow->Add(new wxStaticText(panel, wxID_ANY, text));
    textRow->AddStretchSpacer();
    column->Add(textRow, 0, wxEXPAND | wxTOP, 20);
    if (animated) {
        auto* animationRow = new wxBoxSizer(wxHORIZONTAL);
        auto* spinner = new Gif(panel, 0, wxID_ANY);
        spinner->start();
        spinner->Disable(); // shows the animation but cannot be clicked
        animationRow->AddStretchSpacer();
        animationRow->Add(spinner);
        animationRow->AddStretchSpacer();
        column->Add(animationRow, 0, wxEXPAND);
    }
    column->AddStretchSpacer();
    panel->SetSizer(column);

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
