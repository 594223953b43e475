#include "ui/devices/DeviceGroupPanel.h"

#include "devices/DeviceManager.h"
#include "services/Transfer.h"
#include "services/TransferWatch.h"
#include "ui/TransferView.h"
#include "widgets/Accessible.h"
#include "widgets/CharWidths.h"
#include "widgets/Gif.h"
#include "widgets/IconCache.h"
#include "widgets/QuietToolTip.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textwrapper.h>
#include <wx/weakref.h>

#include <algorithm>

namespace SdkManager {

namespace {

constexpr int kIndent = 30;     // rows sit this far right of the group's arrow
constexpr int kWrapWidth = 300; // device names wrap here
constexpr int kIconSize = 20;

enum StatusIcon { NewIcon, UpdatedIcon, UpcomingIcon };

bool isActionable(const Device& device) {
    return !device.isInstalled() || device.isUpdated();
}

// Setting a tooltip makes the toolkit look for the pointer again, a round trip to the display: rows keep
// theirs while their state stays.
void setToolTip(wxWindow* window, const wxString& text) {
    if (window->GetToolTipText() != text)
        window->SetToolTip(text);
}

// The lines and the width a label takes once wrapped, measured without creating it.
class WrappedText : public wxTextWrapper {
public:
    WrappedText(wxWindow* window, const wxString& text) : m_window(window) { Wrap(window, text, kWrapWidth); }
    int lines() const { return std::max(m_lines, 1); }
    int width() const { return m_width; }

protected:
    void OnOutputLine(const wxString& line) override {
        ++m_lines;
        if (!line.empty())
            m_width = std::max(m_width, m_window->GetTextExtent(line).x);
    }

private:
    wxWindow* m_window;
    int m_lines = 0;
    int m_width = 0;
};

} // namespace

DeviceGroupPanel::DeviceGroupPanel(wxWindow* parent, const wxString& groupName,
                                   const std::vector<std::shared_ptr<Device>>& devices)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_groupName(groupName), m_devices(devices) {
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    // Its tooltip changes with every click.
    m_expandButton = new QuietToolTip<wxBitmapButton>(this, wxID_ANY, getIconBundle(IconId::CollapseArrow),
                                                      wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE);
    // Made with its text, the title is measured once. The group name comes from the server: an "&" in it is
    // not a mnemonic.
    m_title = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(titleText()));
    // Made hidden, as it stays until a download of the group is queued: it is never shown on screen first.
    m_summary = new wxStaticText();
    m_summary->Hide();
    m_summary->Create(this, wxID_ANY, wxEmptyString);
    m_groupButton = new Gif(this, 0, IconId::Download);
    m_groupButton->SetToolTip(_("Download All"));
    Accessible::setName(m_groupButton, wxString::Format(_("Download All %s"), m_groupName));
    header->Add(m_expandButton, 0, wxALIGN_CENTER_VERTICAL);
    header->Add(m_title, 0, wxALIGN_CENTER_VERTICAL);
    header->Add(m_summary, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(12));
    header->AddStretchSpacer();
    header->Add(m_groupButton, 0, wxALIGN_CENTER_VERTICAL);

    // The rows are not in the sizer: it only keeps room for them, and placeRow puts the few that have
    // widgets in that room.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(header, 0, wxEXPAND);
    m_rowsArea = sizer->Add(0, 0);
    SetSizer(sizer);

    m_expandButton->Bind(wxEVT_BUTTON, &DeviceGroupPanel::onExpand, this);
    m_expandButton->Bind(wxEVT_KEY_DOWN, &DeviceGroupPanel::onExpandKey, this);
    m_groupButton->Bind(wxEVT_BUTTON, &DeviceGroupPanel::onGroupButton, this);
    Bind(wxEVT_SIZE, &DeviceGroupPanel::onSize, this);
    Bind(wxEVT_IDLE, &DeviceGroupPanel::onIdle, this);
    wxTheApp->Bind(EVT_DEVICE_DELETED, &DeviceGroupPanel::onDeviceDeleted, this);
    wxTheApp->Bind(EVT_DEVICE_DOWNLOADED, &DeviceGroupPanel::onDeviceDownloaded, this);
    m_transferWatch = TransferWatch::instance().subscribe([this] { onTransfersChanged(); });

    updateExpandButton();
    updateSummary();
    updateGroupButton();
    Layout();
}

DeviceGroupPanel::~DeviceGroupPanel() {
    TransferWatch::instance().unsubscribe(m_transferWatch);
    wxTheApp->Unbind(EVT_DEVICE_DELETED, &DeviceGroupPanel::onDeviceDeleted, this);
    wxTheApp->Unbind(EVT_DEVICE_DOWNLOADED, &DeviceGroupPanel::onDeviceDownloaded, this);
}

// ---- rows in view

void DeviceGroupPanel::measureRows() {
    m_buttonSize = m_groupButton->GetBestSize();
    const int lineHeight = GetTextExtent("Ag").y;
    const int plainHeight = std::max({lineHeight, kIconSize, m_buttonSize.y});
    std::vector<int> heights;
    heights.reserve(m_devices.size());
    m_wrapped.assign(m_devices.size(), false);
    CharWidths charWidths(this);
    int widest = 0;
    for (std::size_t index = 0; index < m_devices.size(); ++index) {
        const wxString name = m_devices[index]->getDisplayName();
        // Laying out every name is most of what opening a large group costs, and most names are far
        // shorter than a line: told from their characters, with room for what that leaves out, they are
        // not laid out. Names near a line's width, and those with other characters, are.
        const int estimate = charWidths.estimate(name);
        int width =
            estimate >= 0 && estimate <= kWrapWidth * 7 / 8 ? estimate + estimate / 8 : GetTextExtent(name).x;
        int lines = 1;
        // Only the rare long or multi-line name is wrapped word by word.
        if (width > kWrapWidth || name.find('\n') != wxString::npos) {
            m_wrapped[index] = true;
            const WrappedText wrapped(this, name);
            width = wrapped.width();
            lines = wrapped.lines();
        }
        widest = std::max(widest, width);
        heights.push_back(std::max(plainHeight, lines * lineHeight));
    }
    m_geometry = DeviceRowGeometry(heights, wxStaticLine::GetDefaultSize());
    m_rowsWidth = kIndent + widest + 3 * kIconSize + m_buttonSize.x;
}

wxRect DeviceGroupPanel::visibleArea() const {
    // This panel's rectangle cut by the client area of every window it lies in, in its own coordinates.
    // Positions of children already account for their parent's scrolling.
    wxRect area(GetClientSize());
    wxPoint origin;
    const wxWindow* window = this;
    while (!window->IsTopLevel() && window->GetParent()) {
        const wxWindow* parent = window->GetParent();
        origin -= window->GetPosition();
        area.Intersect(wxRect(origin, parent->GetClientSize()));
        window = parent;
    }
    return area;
}

std::pair<std::size_t, std::size_t> DeviceGroupPanel::rowsInView() const {
    const wxRect area = visibleArea();
    if (area.IsEmpty())
        return {0, 0};
    // Two rows out of view on either side have widgets too: Tab reaches the next row, which then scrolls
    // into view, and a short scroll shows rows that are already there.
    const int margin = 2 * m_buttonSize.y;
    const int origin = m_rowsArea->GetPosition().y;
    return m_geometry.rowsBetween(area.y - margin - origin, area.GetBottom() + 1 + margin - origin);
}

void DeviceGroupPanel::showRowsInView() {
    if (m_collapsed)
        return;
    const auto [first, last] = rowsInView();
    const bool allInRange = std::all_of(m_rows.begin(), m_rows.end(), [&](const DeviceRow& row) {
        return row.index >= first && row.index < last;
    });
    if (allInRange && m_rows.size() == last - first)
        return;

    // The focused button keeps its row, wherever it is, so focus never jumps away under the user.
    const wxWindow* focus = FindFocus();
    std::vector<DeviceRow> kept;
    for (DeviceRow& row : m_rows) {
        if ((row.index >= first && row.index < last) || row.button == focus) {
            kept.push_back(row);
            continue;
        }
        for (wxWindow* window :
             std::initializer_list<wxWindow*>{row.separator, row.label, row.newIcon, row.updatedIcon,
                                              row.upcomingIcon, row.progress, row.button})
            if (window)
                window->Hide();
        m_spare.push_back(row);
    }

    std::vector<DeviceRow> rows;
    rows.reserve(std::max(kept.size(), last - first));
    std::size_t next = 0;
    for (std::size_t index = first; index < last; ++index) {
        while (next < kept.size() && kept[next].index < index)
            rows.push_back(kept[next++]);
        if (next < kept.size() && kept[next].index == index)
            rows.push_back(kept[next++]);
        else
            rows.push_back(takeRow(index));
    }
    rows.insert(rows.end(), kept.begin() + static_cast<std::ptrdiff_t>(next), kept.end());
    m_rows.swap(rows);

    // Tab goes from the group's buttons down the rows in display order, whatever widgets were reused.
    wxWindow* previous = m_groupButton;
    for (DeviceRow& row : m_rows) {
        row.button->MoveAfterInTabOrder(previous);
        previous = row.button;
    }
}

DeviceRow DeviceGroupPanel::takeRow(std::size_t index) {
    DeviceRow row;
    if (!m_spare.empty()) {
        row = m_spare.back();
        m_spare.pop_back();
    }
    row.index = index;
    row.device = m_devices[index];
    // The name comes from the server: shown as it is, an "&" is not a mnemonic.
    const wxString name = row.device->getDisplayName();
    if (row.label) {
        row.label->SetLabelText(name);
    } else {
        // Made with their text and size, a new row's widgets are measured once.
        row.label = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(name));
        row.button = new Gif(this, 0, IconId::Download, m_buttonSize);
        row.button->Bind(wxEVT_BUTTON, &DeviceGroupPanel::onRowButton, this);
        row.button->Bind(wxEVT_KEY_DOWN, &DeviceGroupPanel::onRowKey, this);
    }
    if (index > 0 && !row.separator)
        row.separator = new wxStaticLine(this, wxID_ANY, wxDefaultPosition,
                                         wxSize(kWrapWidth, m_geometry.separatorHeight()), wxLI_HORIZONTAL);
    if (row.separator)
        row.separator->Show(index > 0);
    // Wrapping measures the text again: only names measured as wider than a line need it.
    if (index < m_wrapped.size() && m_wrapped[index])
        row.label->Wrap(kWrapWidth);
    row.label->Show();
    row.button->Show();
    updateRow(row);
    placeRow(row);
    return row;
}

void DeviceGroupPanel::setRowsShown(bool shown) {
    for (DeviceRow& row : m_rows) {
        if (row.separator)
            row.separator->Show(shown && row.index > 0);
        row.label->Show(shown);
        row.button->Show(shown);
        if (!shown) {
            for (wxWindow* icon : std::initializer_list<wxWindow*>{row.newIcon, row.updatedIcon,
                                                                   row.upcomingIcon, row.progress})
                if (icon)
                    icon->Hide();
        }
    }
}

void DeviceGroupPanel::placeRow(DeviceRow& row) {
    const int origin = m_rowsArea->GetPosition().y;
    const int width = std::max(GetClientSize().x, m_rowsArea->GetMinSize().x);
    if (row.separator && row.index > 0)
        row.separator->SetSize(kIndent, origin + m_geometry.blockTop(row.index), width - kIndent,
                               m_geometry.separatorHeight());

    // One line: name, the status icons shown, then the button at the right end.
    const int top = origin + m_geometry.rowTop(row.index);
    const int height = m_geometry.rowHeight(row.index);
    const wxSize labelSize = row.label->GetBestSize();
    row.label->SetSize(kIndent, top + (height - labelSize.y) / 2, labelSize.x, labelSize.y);
    int x = kIndent + labelSize.x;
    for (wxWindow* icon : {row.newIcon, row.updatedIcon, row.upcomingIcon}) {
        if (icon && icon->IsShown()) {
            icon->SetSize(x, top + (height - kIconSize) / 2, kIconSize, kIconSize);
            x += kIconSize;
        }
    }
    if (row.progress && row.progress->IsShown()) {
        const wxSize progressSize = row.progress->GetBestSize();
        row.progress->SetSize(x + kIndent, top + (height - progressSize.y) / 2, progressSize.x,
                              progressSize.y);
        x += kIndent + progressSize.x;
    }
    row.button->SetSize(std::max(x, width - m_buttonSize.x), top + (height - m_buttonSize.y) / 2,
                        m_buttonSize.x, m_buttonSize.y);
}

// ---- drawing the records' state

void DeviceGroupPanel::updateTitle() {
    m_title->SetLabelText(titleText());
}

wxString DeviceGroupPanel::titleText() const {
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
    return title;
}

void DeviceGroupPanel::updateSummary() {
    int waiting = 0;
    std::shared_ptr<Device> running;
    Transfer::Snapshot state;
    for (const std::shared_ptr<Device>& device : m_devices) {
        const std::shared_ptr<Transfer> transfer = device->isProcessing() ? device->getTransfer() : nullptr;
        if (!transfer)
            continue;
        const Transfer::Snapshot snapshot = transfer->snapshot();
        if (snapshot.phase == Transfer::Phase::Queued) {
            ++waiting;
        } else {
            running = device;
            state = snapshot;
        }
    }
    const bool busy = running || waiting > 0;
    if (!busy)
        m_finishedInBatch = 0;
    wxString text;
    if (running)
        text = wxString::Format(_("Downloading %d of %d: %s, %s"), m_finishedInBatch + 1,
                                m_finishedInBatch + 1 + waiting, running->getDisplayName(),
                                TransferView::describe(state));
    else if (waiting > 0)
        text = wxString::Format(wxPLURAL("%d device queued", "%d devices queued", waiting), waiting);
    // The group button says what it stands for now: it is busy with the group while its downloads run.
    Accessible::setName(m_groupButton,
                        wxString::Format(busy ? _("Downloading %s") : _("Download All %s"), m_groupName));
    if (m_summary->GetLabel() == text && m_summary->IsShown() == busy)
        return;
    m_summary->SetLabel(text);
    m_summary->Show(busy);
    Layout();
}

void DeviceGroupPanel::updateRow(DeviceRow& row) {
    if (m_collapsed)
        return;
    const Device& device = *row.device;
    const wxString name = device.getDisplayName();
    const std::shared_ptr<Transfer> transfer = device.isProcessing() ? device.getTransfer() : nullptr;
    showProgress(row, transfer.get());
    if (transfer) {
        // A download keeps the animation, and the button stops it.
        if (!row.button->isRunning())
            row.button->start();
        row.button->Enable();
        setToolTip(row.button, _("Processing"));
        Accessible::setName(row.button, wxString::Format(_("Cancel %s"), name));
    } else if (device.isProcessing()) {
        row.button->Disable();
        if (!row.button->isRunning())
            row.button->start();
        setToolTip(row.button, _("Processing"));
        Accessible::setName(row.button, wxString::Format(_("Processing %s"), name));
    } else {
        const bool current = device.isInstalled() && !device.isUpdated();
        row.button->setStaticBitmap(current ? IconId::Delete : IconId::Download);
        setToolTip(row.button, current ? _("Delete") : _("Download"));
        Accessible::setName(row.button, wxString::Format(current ? _("Delete %s") : _("Download %s"), name));
        row.button->Enable();
        // Stopping shows the static bitmap again; setting it already showed it when nothing runs.
        if (row.button->isRunning())
            row.button->stop();
    }
    showStatusIcon(row.upcomingIcon, device.isUpcoming(), UpcomingIcon);
    showStatusIcon(row.newIcon, device.isNew(), NewIcon);
    showStatusIcon(row.updatedIcon, device.isUpdated(), UpdatedIcon);
}

void DeviceGroupPanel::showProgress(DeviceRow& row, const Transfer* transfer) {
    if (!transfer) {
        if (row.progress)
            row.progress->Hide();
        return;
    }
    if (!row.progress)
        row.progress = new wxStaticText(this, wxID_ANY, wxEmptyString);
    const wxString line = TransferView::describe(transfer->snapshot());
    if (row.progress->GetLabel() != line)
        row.progress->SetLabel(line);
    row.progress->Show();
}

void DeviceGroupPanel::onTransfersChanged() {
    // The header is in view whether the group is open or not.
    updateSummary();
    if (m_collapsed)
        return;
    for (DeviceRow& row : m_rows) {
        if (row.device->getTransfer() || (row.progress && row.progress->IsShown())) {
            updateRow(row);
            placeRow(row);
        }
    }
}

void DeviceGroupPanel::onRowKey(wxKeyEvent& event) {
    for (const DeviceRow& row : m_rows) {
        if (row.button == event.GetEventObject() && event.GetKeyCode() == WXK_ESCAPE &&
            row.device->getTransfer()) {
            DeviceManager::instance().cancelDownload(row.device);
            return;
        }
    }
    event.Skip();
}

void DeviceGroupPanel::showStatusIcon(wxStaticBitmap*& icon, bool shown, int which) {
    if (!icon) {
        // Most rows never show most icons: created on first need, they cost nothing to build and destroy.
        if (!shown)
            return;
        static const IconId ids[] = {IconId::New, IconId::AvailableUpdates, IconId::Future};
        const wxString tooltips[] = {_("New"), _("Updated"), _("Upcoming")};
        icon = new QuietToolTip<wxStaticBitmap>(this, wxID_ANY, getIconBundle(ids[which]), wxDefaultPosition,
                                                wxSize(kIconSize, kIconSize), wxBORDER_NONE);
        icon->SetToolTip(tooltips[which]);
        Accessible::setName(icon, tooltips[which]);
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

void DeviceGroupPanel::updateExpandButton() {
    m_expandButton->SetBitmap(getIconBundle(m_collapsed ? IconId::CollapseArrow : IconId::ExpandedArrow));
    m_expandButton->SetToolTip(m_collapsed ? _("Expand") : _("Collapse"));
    Accessible::setName(m_expandButton,
                        wxString::Format(m_collapsed ? _("Expand %s") : _("Collapse %s"), m_groupName));
}

void DeviceGroupPanel::relayout() {
    InvalidateBestSize();
    Layout();
    // The tab's scrolled window takes the group's new height: its scrollable area grows or shrinks first,
    // then the groups below move, once. (A size event would lay the groups out in the old area first,
    // squeezing and then growing again every group below, each laying out its own header twice.)
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(GetParent()))
        scrolled->FitInside();
    else if (wxWindow* parent = GetParent())
        parent->SendSizeEvent();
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

// ---- events

void DeviceGroupPanel::onExpand(wxCommandEvent&) {
    // No freezing of the tab here: freezing and thawing it walks every window in it, and the toolkit draws
    // once after the handler anyway.
    m_collapsed = !m_collapsed;
    if (!m_collapsed && m_geometry.count() != m_devices.size())
        measureRows();
    m_rowsArea->AssignSpacer(m_collapsed ? wxSize(0, 0) : wxSize(m_rowsWidth, m_geometry.height()));
    updateExpandButton();
    setRowsShown(!m_collapsed);
    relayout();
    if (m_collapsed)
        return;
    // The rows kept from the last time come up to date; then the ones now in view get widgets.
    for (DeviceRow& row : m_rows) {
        updateRow(row);
        placeRow(row);
    }
    showRowsInView();
}

void DeviceGroupPanel::onExpandKey(wxKeyEvent& event) {
    // Right opens a closed group and Left closes an open one, as in a tree; Enter and Space click.
    const int key = event.GetKeyCode();
    const bool right = key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT;
    const bool left = key == WXK_LEFT || key == WXK_NUMPAD_LEFT;
    if ((right && m_collapsed) || (left && !m_collapsed)) {
        wxCommandEvent click(wxEVT_BUTTON, m_expandButton->GetId());
        click.SetEventObject(m_expandButton);
        onExpand(click);
        return;
    }
    event.Skip();
}

void DeviceGroupPanel::onSize(wxSizeEvent&) {
    // The tab's layout sends every group a size event whenever one group grows or shrinks, and most groups
    // keep their size: only moved, they have nothing to lay out (rows coming into view get widgets when
    // idle).
    const wxSize size = GetClientSize();
    if (size == m_laidOutSize)
        return;
    m_laidOutSize = size;
    Layout();
    for (DeviceRow& row : m_rows)
        placeRow(row);
    showRowsInView();
}

void DeviceGroupPanel::onIdle(wxIdleEvent& event) {
    event.Skip();
    // Scrolling, resizing and focus moves all end here: rows that came into view get their widgets.
    if (!m_collapsed && IsShownOnScreen())
        showRowsInView();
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
    if (device->isProcessing())
        DeviceManager::instance().cancelDownload(device);
    else if (isActionable(*device))
        DeviceManager::instance().queueDownload(device);
    else
        DeviceManager::instance().deleteDeviceFiles(device);
    if (!self)
        return;
    updateSummary();
    updateGroupButton();
    if (DeviceRow* row = rowOf(device)) {
        updateRow(*row);
        placeRow(*row);
    }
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
        if (DeviceRow* row = rowOf(device)) {
            updateRow(*row);
            placeRow(*row);
        }
    }
    updateSummary();
    updateGroupButton();
    Layout();
}

void DeviceGroupPanel::onDeviceDownloaded(DownloadedEvent<std::shared_ptr<Device>>& event) {
    if (hasDevice(event.getItem()))
        ++m_finishedInBatch;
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
    updateTitle();
    updateSummary();
    updateGroupButton();
    Layout();
    if (DeviceRow* row = rowOf(device)) {
        updateRow(*row);
        placeRow(*row);
    }
}

} // namespace SdkManager
