/*
 * Builds the tab's content from the device catalogue and rebuilds it whole when a list fetch ends.
 * Each view is made the same way: destroy the children, clear the scrolled window pointer, then
 * set a new sizer and lay out. The event handler stores the fetch status before it picks a view,
 * because the offline line and the failure text are both written from it.
 */
#include "ui/devices/DevicesPanel.h"

#include "devices/DeviceList.h"
#include "devices/DeviceManager.h"
#include "devices/FontManager.h"
#include "services/ErrorAdvice.h"
#include "ui/devices/DeviceGroupPanel.h"
#include "widgets/MessageFace.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include <thread>

namespace SdkManager {

DevicesPanel::DevicesPanel(wxWindow* parent) {
    // The navigation base has only a default constructor, so the window comes into being here and
    // must exist before populate gives it children.
    Create(parent, wxID_ANY);
    populate();
    wxTheApp->Bind(EVT_DEVICE_LIST_DOWNLOADED, &DevicesPanel::onDeviceListDownloaded, this);
}

DevicesPanel::~DevicesPanel() {
    // Unbind finds the binding by event type, method and object, so these must match the
    // constructor's Bind.
    wxTheApp->Unbind(EVT_DEVICE_LIST_DOWNLOADED, &DevicesPanel::onDeviceListDownloaded, this);
}

wxString DevicesPanel::listFailureText(const ErrorCode& status) {
    return ErrorAdvice::withAdvice(
        wxString::Format(_("Unable to download the device list. Error code: %d"), status.value()), status);
}

void DevicesPanel::populate() {
    // Not frozen: the toolkit draws once after the handler, and thawing would walk every new window.
    DestroyChildren();
    // The old scrolled window died with the children; clearing the pointer first keeps it null on
    // the early return for an empty catalogue.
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
    if (!m_listStatus.isSuccess()) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        // A child of the panel rather than of the scrolled window, so the line stays put while the
        // groups scroll.
        line->Add(new wxStaticText(this, wxID_ANY, offlineText(), wxDefaultPosition, wxDefaultSize, 0,
                                   "offlineLine"),
                  0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
        // Retry right after the text, where it stays in view however wide the groups below grow.
        line->Add(makeRetryButton(), 0, wxALIGN_CENTER_VERTICAL);
        line->AddStretchSpacer();
        panelSizer->Add(line, 0, wxEXPAND | wxALL, 5);
    }
    panelSizer->Add(m_scrolledWindow, 1, wxEXPAND | wxALL, 5);

    auto* groupsSizer = new wxBoxSizer(wxVERTICAL);
    for (const DeviceGroup& group : groupDevices(devices))
        groupsSizer->Add(new DeviceGroupPanel(m_scrolledWindow, group.name, group.devices), 0,
                         wxEXPAND | wxALL, 5);

    m_scrolledWindow->SetSizer(groupsSizer);
    // This also deletes the previous view's sizer, which DestroyChildren leaves in place.
    SetSizer(panelSizer);
    Layout();
}

void DevicesPanel::showMessage(const wxString& text, bool animated) {
    // Holds back drawing until return, so the change from old view to message appears in one step.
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
    m_listStatus = status;
    std::vector<std::shared_ptr<Device>> devices;
    DeviceManager::instance().getDevices(devices);
    // A failure keeps the devices it has (the last good list) under the offline line.
    if (status.isSuccess() || !devices.empty())
        populate();
    else
        showListFailure();
}

wxString DevicesPanel::offlineText() const {
    const std::time_t listTime = DeviceManager::instance().staleListTime();
    // A time of zero or below means there is no date to show, and the text falls back to the error
    // code.
    if (listTime > 0)
        return wxString::Format(
            wxGetTranslation(wxString::FromUTF8("Offline \u2014 showing the list from %s")),
            wxDateTime(static_cast<time_t>(listTime)).Format("%Y-%m-%d %H:%M"));
    return listFailureText(m_listStatus);
}

wxButton* DevicesPanel::makeRetryButton() {
    auto* retry = new wxButton(this, wxID_ANY, _("Retry"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "retryButton");
    // The raw pointer is good whenever this runs, because the handler belongs to the button
    // itself.
    retry->Bind(wxEVT_BUTTON, [retry](wxCommandEvent&) {
        // The list stays as it is until the answer is in.
        retry->Disable();
        // The thread captures nothing of the panel or button, so either may be destroyed while it
        // runs.
        std::thread([] { FontManager::instance().downloadFontList(); }).detach();
    });
    return retry;
}

void DevicesPanel::showListFailure() {
    DestroyChildren();
    m_scrolledWindow = nullptr;
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(new MessageFace(this, listFailureText(m_listStatus), false), 1, wxEXPAND);
    // The button is a child of the panel, so the next rebuild replaces it, disabled or not.
    panelSizer->Add(makeRetryButton(), 0, wxALIGN_CENTER | wxALL, 10);
    SetSizer(panelSizer);
    Layout();
}

} // namespace SdkManager
