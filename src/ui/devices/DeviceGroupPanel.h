#pragma once

#include "core/Events.h"
#include "devices/Device.h"

#include <wx/panel.h>

#include <memory>
#include <vector>

class wxBitmapButton;
class wxBoxSizer;
class wxStaticBitmap;
class wxStaticText;

namespace SdkManager {

class Gif;

// The widgets of one device of a group. A status icon is created the first time it is shown, so it is null
// for a device that never had that status.
struct DeviceRow {
    std::shared_ptr<Device> device;
    wxStaticText* label = nullptr;
    wxStaticBitmap* newIcon = nullptr;
    wxStaticBitmap* upcomingIcon = nullptr;
    wxStaticBitmap* updatedIcon = nullptr;
    Gif* button = nullptr;
    wxBoxSizer* sizer = nullptr; // label, icons, spacer, button
};

// One collapsible group of the Devices tab: a title that counts its devices, a "Download All" button and
// one row per device with status icons and a download-or-delete button. The rows are built when the group
// is first expanded, so a long catalogue opens at once; the title and the group button follow the records
// from the start.
class DeviceGroupPanel : public wxPanel {
public:
    // The devices in display order.
    DeviceGroupPanel(wxWindow* parent, const wxString& groupName,
                     const std::vector<std::shared_ptr<Device>>& devices);
    ~DeviceGroupPanel() override;

    const wxString& groupName() const { return m_groupName; }
    bool isCollapsed() const { return m_collapsed; }
    wxStaticText* title() const { return m_title; }
    Gif* groupButton() const { return m_groupButton; }
    wxBitmapButton* expandButton() const { return m_expandButton; }
    // Built rows, in display order; empty until the group is first expanded.
    const std::vector<DeviceRow>& rows() const { return m_rows; }

private:
    void buildRows();
    void addRow(const std::shared_ptr<Device>& device, bool first);
    void updateTitle();
    void updateRow(DeviceRow& row);
    void showStatusIcon(DeviceRow& row, wxStaticBitmap*& icon, bool shown);
    void updateGroupButton();
    void relayout();
    bool hasDevice(const std::shared_ptr<Device>& device) const;
    DeviceRow* rowOf(const std::shared_ptr<Device>& device);

    void onExpand(wxCommandEvent& event);
    void onRowButton(wxCommandEvent& event);
    void onGroupButton(wxCommandEvent& event);
    void onDeviceDownloaded(DownloadedEvent<std::shared_ptr<Device>>& event);
    void onDeviceDeleted(DeletedEvent<std::shared_ptr<Device>>& event);
    void onDeviceChanged(const std::shared_ptr<Device>& device, wxEvent& event);

    wxStaticText* m_title = nullptr;
    wxString m_groupName;
    Gif* m_groupButton = nullptr;
    wxBitmapButton* m_expandButton = nullptr;
    wxBoxSizer* m_devicesSizer = nullptr;
    std::vector<std::shared_ptr<Device>> m_devices;
    std::vector<DeviceRow> m_rows;
    bool m_collapsed = true;
};

} // namespace SdkManager
