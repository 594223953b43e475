#include "ui/devices/DeviceGroupPanel.h"

#include "devices/DeviceManager.h"
#include "widgets/Gif.h"
#include "widgets/IconCache.h"
#include "widgets/RelayoutEvent.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/wupdlock.h>

#include <algorithm>

namespace SdkManager {

namespace {

bool isActionable(const Device& device) {
    return !device.isInstalled() || device.isUpdated();
}

wxStaticBitmap* createStatusIcon(wxWindow* parent, IconId id, const wxString& tooltip) {
    auto* icon =
        new wxStaticBitmap(parent, wxID_ANY, *getIcon(id), wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE);
    icon->SetToolTip(tooltip);
    return icon;
}

} // namespace

DeviceGroupPanel::DeviceGroupPanel(wxWindow* parent, const wxString& groupName,
                                   const std::vector<std::shared_ptr<Device>>& devices)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_groupName(groupName), m_devices(devices) {
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    m_expandButton = new wxBitmapButton(this, wxID_ANY, *getIcon(IconId::CollapseArrow), wxDefaultPosition,
                                        wxSize(20, 20), wxBORDER_NONE);
    m_expandButton->SetToolTip(_("Expand"));
    m_title = new wxStaticText(this, wxID_ANY, wxEmptyString);
    m_groupButton = new Gif(this, 0, wxID_ANY);
    m_groupButton->setStaticBitmap(IconId::Download);
    m_groupButton->SetToolTip(_("Download All"));
    header->Add(m_expandButton, 0, wxALIGN_CENTER_VERTICAL);
    header->Add(m_title, 0, wxALIGN_CENTER_VERTICAL);
    header->AddStretchSpacer();
    header->Add(m_groupButton, 0, wxALIGN_CENTER_VERTICAL);

    m_devicesSizer = new wxBoxSizer(wxVERTICAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(header, 0, wxEXPAND);
    sizer->Add(m_devicesSizer, 0, wxEXPAND);
    SetSizer(sizer);

    m_expandButton->Bind(wxEVT_BUTTON, &DeviceGroupPanel::onExpand, this);
    m_groupButton->Bind(wxEVT_BUTTON, &DeviceGroupPanel::onGroupButton, this);
    wxTheApp->Bind(EVT_DEVICE_DELETED, &DeviceGroupPanel::onDeviceDeleted, this);
    wxTheApp->Bind(EVT_DEVICE_DOWNLOADED, &DeviceGroupPanel::onDeviceDownloaded, this);

    updateTitle();
    updateGroupButton();
    Layout();
}

DeviceGroupPanel::~DeviceGroupPanel() {
    wxTheApp->Unbind(EVT_DEVICE_DELETED, &DeviceGroupPanel::onDeviceDeleted, this);
    wxTheApp->Unbind(EVT_DEVICE_DOWNLOADED, &DeviceGroupPanel::onDeviceDownloaded, this);
}

void DeviceGroupPanel::buildRows() {
    wxWindowUpdateLocker noUpdates(this);
    m_rows.reserve(m_devices.size());
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        addRow(m_devices[i], i == 0);
}

void DeviceGroupPanel::addRow(const std::shared_ptr<Device>& device, bool first) {
    DeviceRow row;
    row.device = device;
    row.label = new wxStaticText(this, wxID_ANY, wxEmptyString);
    // The name comes from the server: shown as it is, an "&" is not a mnemonic.
    row.label->SetLabelText(device->getDisplayName());
    row.label->Wrap(300);
    row.button = new Gif(this, 0, wxID_ANY);
    row.button->Bind(wxEVT_BUTTON, &DeviceGroupPanel::onRowButton, this);

    // The status icons go between the label and the spacer when a device first needs them.
    auto* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    rowSizer->Add(row.label, 0, wxALIGN_CENTER_VERTICAL);
    rowSizer->AddStretchSpacer();
    rowSizer->Add(row.button, 0, wxALIGN_CENTER_VERTICAL);
    row.sizer = rowSizer;

    auto* block = new wxBoxSizer(wxVERTICAL);
    if (!first) {
        auto* separator = new wxBoxSizer(wxHORIZONTAL);
        separator->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 1,
                       wxEXPAND | wxLEFT, 30);
        block->Add(separator, 0, wxEXPAND);
    }
    block->Add(rowSizer, 0, wxEXPAND | wxLEFT, 30);
    m_devicesSizer->Add(block, 0, wxEXPAND);
    m_rows.push_back(row);
}

void DeviceGroupPanel::updateTitle() {
    int newCount = 0;
    int upcomingCount = 0;
    int installedCount = 0;
    for (const std::shared_ptr<Device>& device : m_devices) {
        newCount += device->isNew() ? 1 : 0;
        upcomingCount += device->isUpcoming() ? 1 : 0;
        installedCount += device->isInstalled() ? 1 : 0;
    }
    const int total = static_cast<int>(m_devices.size());
    wxString title;
    if (newCount > 0 && upcomingCount > 0)
        title = wxString::Format(_("%s (%i New, %i Upcoming, %i/%i Installed)"), m_groupName, newCount,
                                 upcomingCount, installedCount, total);
    else if (newCount > 0)
        title =
            wxString::Format(_("%s (%i New, %i/%i Installed)"), m_groupName, newCount, installedCount, total);
    else if (upcomingCount > 0)
        title = wxString::Format(_("%s (%i Upcoming, %i/%i Installed)"), m_groupName, upcomingCount,
                                 installedCount, total);
    else
        title = wxString::Format(_("%s (%i/%i Installed)"), m_groupName, installedCount, total);
    m_title->SetLabelText(title);
}

void DeviceGroupPanel::updateRow(DeviceRow& row) {
    if (m_collapsed)
        return;
    const Device& device = *row.device;
    if (device.isProcessing()) {
        row.button->Disable();
        if (!row.button->isRunning())
            row.button->start();
        row.button->SetToolTip(_("Processing"));
    } else {
        const bool current = device.isInstalled() && !device.isUpdated();
        row.button->setStaticBitmap(current ? IconId::Delete : IconId::Download);
        row.button->SetToolTip(current ? _("Delete") : _("Download"));
        row.button->Enable();
        // Stopping shows the static bitmap again; setting it already showed it when nothing runs.
        if (row.button->isRunning())
            row.button->stop();
    }
    showStatusIcon(row, row.upcomingIcon, device.isUpcoming());
    showStatusIcon(row, row.newIcon, device.isNew());
    showStatusIcon(row, row.updatedIcon, device.isUpdated());
}

void DeviceGroupPanel::showStatusIcon(DeviceRow& row, wxStaticBitmap*& icon, bool shown) {
    if (!icon) {
        // Most rows never show most icons: created on first need, they cost nothing to build and destroy.
        if (!shown)
            return;
        // Row order: label, New, Updated, Upcoming, spacer, button.
        std::size_t position = 1;
        if (&icon != &row.newIcon)
            position += row.newIcon ? 1 : 0;
        if (&icon == &row.upcomingIcon)
            position += row.updatedIcon ? 1 : 0;
        if (&icon == &row.newIcon)
            icon = createStatusIcon(this, IconId::New, _("New"));
        else if (&icon == &row.updatedIcon)
            icon = createStatusIcon(this, IconId::AvailableUpdates, _("Updated"));
        else
            icon = createStatusIcon(this, IconId::Future, _("Upcoming"));
        row.sizer->Insert(position, icon, 0, wxALIGN_CENTER_VERTICAL);
    }
    icon->Show(shown);
}

void DeviceGroupPanel::updateGroupButton() {
    bool anyActionable = false;
    bool allBusyOrCurrent = true;
    for (const std::shared_ptr<Device>& device : m_devices) {
        const bool actionable = isActionable(*device);
        anyActionable = anyActionable || actionable;
        if (!device->isProcessing() && actionable)
            allBusyOrCurrent = false;
    }
    if (anyActionable && allBusyOrCurrent) {
        if (!m_groupButton->isRunning())
            m_groupButton->start();
        m_groupButton->Disable();
    } else {
        m_groupButton->stop();
        m_groupButton->Enable();
    }
    m_groupButton->Show(anyActionable);
}

void DeviceGroupPanel::relayout() {
    Layout();
    InvalidateBestSize();
    // The scrolled window of the tab recomputes its scrollable area from the groups' new sizes, and the frame
    // lays the tab out again.
    if (wxWindow* parent = GetParent())
        parent->SendSizeEvent();
    requestRelayout(this);
}

bool DeviceGroupPanel::hasDevice(const std::shared_ptr<Device>& device) const {
    return std::find(m_devices.begin(), m_devices.end(), device) != m_devices.end();
}

DeviceRow* DeviceGroupPanel::rowOf(const std::shared_ptr<Device>& device) {
    for (DeviceRow& row : m_rows) {
        if (row.device == device)
            return &row;
    }
    return nullptr;
}

void DeviceGroupPanel::onExpand(wxCommandEvent&) {
    // The whole tab moves: one redraw at the end instead of one per row and per layout pass.
    wxWindowUpdateLocker noUpdates(GetParent() ? GetParent() : this);
    m_collapsed = !m_collapsed;
    if (!m_collapsed && m_rows.empty())
        buildRows();
    m_devicesSizer->ShowItems(!m_collapsed);
    if (m_collapsed) {
        m_expandButton->SetBitmap(*getIcon(IconId::CollapseArrow));
        m_expandButton->SetToolTip(_("Expand"));
    } else {
        m_expandButton->SetBitmap(*getIcon(IconId::ExpandedArrow));
        m_expandButton->SetToolTip(_("Collapse"));
        for (DeviceRow& row : m_rows)
            updateRow(row);
    }
    relayout();
}

void DeviceGroupPanel::onRowButton(wxCommandEvent& event) {
    std::shared_ptr<Device> device;
    for (const DeviceRow& row : m_rows) {
        if (row.button == event.GetEventObject())
            device = row.device;
    }
    if (!device)
        return;

    // Queueing may show the license agreement, whose event loop may rebuild the tab and destroy this group.
    wxWeakRef<DeviceGroupPanel> self(this);
    if (isActionable(*device))
        DeviceManager::instance().queueDownload(device);
    else
        DeviceManager::instance().deleteDeviceFiles(device);
    if (!self)
        return;
    updateGroupButton();
    if (DeviceRow* row = rowOf(device))
        updateRow(*row);
    Layout();
}

void DeviceGroupPanel::onGroupButton(wxCommandEvent&) {
    wxWeakRef<DeviceGroupPanel> self(this);
    const std::vector<std::shared_ptr<Device>> devices = m_devices;
    for (const std::shared_ptr<Device>& device : devices) {
        if (!isActionable(*device) || device->isProcessing())
            continue;
        DeviceManager::instance().queueDownload(device);
        if (!self)
            return;
        if (DeviceRow* row = rowOf(device))
            updateRow(*row);
    }
    updateGroupButton();
    Layout();
}

void DeviceGroupPanel::onDeviceDownloaded(DownloadedEvent<std::shared_ptr<Device>>& event) {
    onDeviceChanged(event.getItem(), event);
}

void DeviceGroupPanel::onDeviceDeleted(DeletedEvent<std::shared_ptr<Device>>& event) {
    onDeviceChanged(event.getItem(), event);
}

void DeviceGroupPanel::onDeviceChanged(const std::shared_ptr<Device>& device, wxEvent& event) {
    if (!hasDevice(device)) {
        // Not ours: the application offers it to the next group.
        event.Skip();
        return;
    }
    if (DeviceRow* row = rowOf(device))
        updateRow(*row);
    updateTitle();
    updateGroupButton();
    Layout();
}

} // namespace SdkManager
