#pragma once

#include "core/Events.h"
#include "devices/Device.h"
#include "ui/devices/DeviceRowGeometry.h"

#include <wx/panel.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class wxBitmapButton;
class wxIdleEvent;
class wxKeyEvent;
class wxSizeEvent;
class wxSizerItem;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;

namespace SdkManager {

class Gif;
class Transfer;

// The widgets that show one device of a group. They exist only for the rows in view (and a screen around
// them), and are handed on to other devices as the view scrolls. A status icon is created the first time it
// is shown, so it is null for a row that never had that status.
struct DeviceRow {
    std::shared_ptr<Device> device;
    std::size_t index = 0;             // the device's position in the group
    wxStaticLine* separator = nullptr; // above every row but the first
    wxStaticText* label = nullptr;
    wxStaticBitmap* newIcon = nullptr;
    wxStaticBitmap* upcomingIcon = nullptr;
    wxStaticBitmap* updatedIcon = nullptr;
    // While the device's download is queued or runs: its place, or its figures; made on first need.
    wxStaticText* progress = nullptr;
    Gif* button = nullptr;
};

// One collapsible group of the Devices tab: a title that counts its devices, a "Download All" button and
// one row per device with status icons and a download-or-delete button. The title and the group button
// follow the records from the start; while the group is open, widgets exist only for the rows in view, so
// a group of thousands opens, scrolls and closes as quickly as a group of ten.
class DeviceGroupPanel : public wxPanel {
public:
    // The devices in display order.
    DeviceGroupPanel(wxWindow* parent, const wxString& groupName,
                     const std::vector<std::shared_ptr<Device>>& devices);
    ~DeviceGroupPanel() override;

    const wxString& groupName() const { return m_groupName; }
    bool isCollapsed() const { return m_collapsed; }
    wxStaticText* title() const { return m_title; }
    // Beside the title while downloads of the group are queued or run: "Downloading 3 of 12: <device>,
    // <its figures>", or how many wait behind another group's download.
    wxStaticText* summary() const { return m_summary; }
    Gif* groupButton() const { return m_groupButton; }
    wxBitmapButton* expandButton() const { return m_expandButton; }
    // The rows that have widgets now, in display order: while expanded, those in view and a screen around.
    const std::vector<DeviceRow>& rows() const { return m_rows; }
    // Gives widgets to the rows that came into view; the group also does it whenever the program is idle.
    void showRowsInView();

private:
    void measureRows();
    std::pair<std::size_t, std::size_t> rowsInView() const;
    wxRect visibleArea() const;
    DeviceRow takeRow(std::size_t index);
    void setRowsShown(bool shown);
    void placeRow(DeviceRow& row);
    void updateTitle();
    // The group's name with its counts of new, upcoming and installed devices.
    wxString titleText() const;
    void updateSummary();
    void updateRow(DeviceRow& row);
    void showStatusIcon(wxStaticBitmap*& icon, bool shown, int which);
    void updateGroupButton();
    void updateExpandButton();
    void relayout();
    bool hasDevice(const std::shared_ptr<Device>& device) const;
    DeviceRow* rowOf(const std::shared_ptr<Device>& device);

    void onExpand(wxCommandEvent& event);
    void onExpandKey(wxKeyEvent& event);
    void onRowButton(wxCommandEvent& event);
    // Escape on a row's button while its download is queued or runs cancels it.
    void onRowKey(wxKeyEvent& event);
    // The rows in view whose download moved on.
    void onTransfersChanged();
    void showProgress(DeviceRow& row, const Transfer* transfer);
    void onGroupButton(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);
    void onIdle(wxIdleEvent& event);
    void onDeviceDownloaded(DownloadedEvent<std::shared_ptr<Device>>& event);
    void onDeviceDeleted(DeletedEvent<std::shared_ptr<Device>>& event);
    void onDeviceChanged(const std::shared_ptr<Device>& device, wxEvent& event);

    wxStaticText* m_title = nullptr;
    wxStaticText* m_summary = nullptr;
    wxString m_groupName;
    Gif* m_groupButton = nullptr;
    wxBitmapButton* m_expandButton = nullptr;
    wxSizerItem* m_rowsArea = nullptr; // the room the rows take below the header while expanded
    std::vector<std::shared_ptr<Device>> m_devices;
    std::vector<DeviceRow> m_rows;  // with widgets, in display order
    std::vector<DeviceRow> m_spare; // hidden widgets kept for the next rows that come into view
    DeviceRowGeometry m_geometry;   // measured when first expanded
    std::vector<bool> m_wrapped;    // by row, measured with it: the name is wider than a line, or has breaks
    int m_rowsWidth = 0;            // the narrowest the rows can be: indent, widest name, icons, button
    wxSize m_buttonSize;
    wxSize m_laidOutSize; // the size of the last layout on a size event
    bool m_collapsed = true;
    int m_transferWatch = 0;
    int m_finishedInBatch = 0; // downloads of the group that ended since none was queued or running
};

} // namespace SdkManager
