// ctest-resource-lock: keyring
// One device group of the Devices tab: its title, rows, buttons and the device events it takes.
#include "ModalAnswers.h"

#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "gui/support/GuiTest.h"
#include "services/Credentials.h"
#include "services/Transfer.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "ui/devices/DeviceGroupPanel.h"
#include "widgets/Accessible.h"
#include "widgets/Gif.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <memory>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// The tests fill this by position: {true, true} is installed with an update waiting, {false,
// false, true} is processing and {false, false, false, true} is new. Flags left out stay false, so
// the order of the fields must not change.
struct Flags {
    bool installed = false;
    bool updated = false;
    bool processing = false;
    bool isNew = false;
    bool upcoming = false;
};

// A status icon is made the first time it is needed: none means not shown.
bool shown(const wxWindow* icon) {
    return icon && icon->IsShown();
}

// The name doubles as the first constructor argument and, with "pn-" in front, as the part number
// by which the download test names its archives. The record's group is "Group" even where a test
// gives the panel another name.
std::shared_ptr<Device> device(const std::string& name, const Flags& flags = {}) {
    auto record = std::make_shared<Device>(name, name, "Group", flags.upcoming);
    record->setInstallState(flags.installed, flags.updated);
    record->setProcessing(flags.processing);
    record->setNew(flags.isNew);
    record->addPartNumber("pn-" + name);
    return record;
}

// Gives each test an isolated home and a visible frame. Panels are children of that frame, so
// destroying it in TearDown also removes those a test left in place.
class DeviceGroupPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolateHome();
        m_frame = new wxFrame(nullptr, wxID_ANY, "devices", wxDefaultPosition, wxSize(600, 500));
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }

    DeviceGroupPanel* group(const wxString& name, const std::vector<std::shared_ptr<Device>>& devices) {
        auto* panel = new DeviceGroupPanel(m_frame, name, devices);
        m_frame->Layout();
        return panel;
    }
    // Hands the event straight to the button's handler, which has run by the time this returns, so
    // direct effects can be checked without waiting. Nothing here looks at whether the button is
    // enabled; tests that depend on it check it themselves.
    static void clickOn(wxWindow* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // The same button opens and closes the group, so it is clicked only while the group is closed.
    static void expand(DeviceGroupPanel* panel) {
        if (panel->isCollapsed())
            clickOn(panel->expandButton());
    }
    // Lines that exist but are hidden do not count, so a closed group gives 0 whether it keeps its
    // lines or not.
    static int separators(DeviceGroupPanel* panel) {
        int count = 0;
        for (wxWindow* child : panel->GetChildren())
            count += dynamic_cast<wxStaticLine*>(child) && child->IsShown() ? 1 : 0;
        return count;
    }

    wxFrame* m_frame = nullptr;
};

} // namespace

TEST_F(DeviceGroupPanelTest, TitleCountsNewUpcomingAndInstalled) {
    struct Case {
        std::vector<Flags> devices;
        const char* title;
    };
    // A New or Upcoming part with a count of zero is left out, while the installed part stays. In
    // the second case one device is new, one is installed and new, and one is neither: 2 New, 1/3
    // Installed. In the last case the device with an update waiting still counts as installed,
    // which makes three of five.
    const Case cases[] = {
        {{{true}, {false, false, false, true}, {false, false, false, false, true}, {}, {true}},
         "Group (1 New, 1 Upcoming, 2/5 Installed)"},
        {{{false, false, false, true}, {true, false, false, true}, {}}, "Group (2 New, 1/3 Installed)"},
        {{{false, false, false, false, true}, {true}}, "Group (1 Upcoming, 1/2 Installed)"},
        {{{true}, {true, true}, {true}, {}, {}}, "Group (3/5 Installed)"},
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<Device>> devices;
        for (std::size_t i = 0; i < c.devices.size(); ++i)
            devices.push_back(device("d" + std::to_string(i), c.devices[i]));
        DeviceGroupPanel* panel = group("Group", devices);
        EXPECT_EQ(panel->title()->GetLabelText(), c.title);
        panel->Destroy();
    }
    // The group name is shown as it is, "%" and "&" included.
    EXPECT_EQ(group("R&D 100%", {device("x")})->title()->GetLabelText(), "R&D 100% (0/1 Installed)");
}

TEST_F(DeviceGroupPanelTest, RowsAreSeparatedByLinesAndShownWhileExpanded) {
    // Lines stand between rows only: one device needs none and three need two, hence count - 1
    // below.
    for (int count : {1, 3}) {
        std::vector<std::shared_ptr<Device>> devices;
        for (int i = 0; i < count; ++i)
            devices.push_back(device("d" + std::to_string(i)));
        DeviceGroupPanel* panel = group("Group", devices);
        EXPECT_EQ(panel->expandButton()->GetToolTipText(), "Expand");

        expand(panel);
        EXPECT_EQ(panel->expandButton()->GetToolTipText(), "Collapse");
        EXPECT_EQ(separators(panel), count - 1) << count << " devices";
        ASSERT_EQ(panel->rows().size(), static_cast<std::size_t>(count));
        for (const DeviceRow& row : panel->rows())
            EXPECT_TRUE(row.label->IsShown() && row.button->IsShown());

        clickOn(panel->expandButton());
        EXPECT_TRUE(panel->isCollapsed());
        EXPECT_EQ(panel->expandButton()->GetToolTipText(), "Expand");
        EXPECT_EQ(separators(panel), 0);
        // A closed group may keep its rows hidden or hand out none at all; both satisfy this loop.
        for (const DeviceRow& row : panel->rows())
            EXPECT_FALSE(row.label->IsShown() || row.button->IsShown());
        panel->Destroy();
    }
}

TEST_F(DeviceGroupPanelTest, LongNamesWrapAndEveryRowKeepsItsOwnRoom) {
    // Short names are not laid out to size the rows; long ones, multi-line ones and names with other
    // characters are, and every row must still get exactly the room its label takes.
    const wxString names[] = {
        "Pulse",
        "Lumora Fenix Sapphire Solar Edition, a name far wider than one line of the device list can hold",
        "Two\nLines",
        wxString::FromUTF8("R\xC4\x93mu \xE2\x84\xA6 \xE2\x80\x94 \xE6\xBC\xA2\xE5\xAD\x97"),
        "A name of about thirty characters",
        "Orbit",
    };
    // Built without device(), which takes a std::string: these names stay wxString, so the
    // characters outside ASCII reach the record as they are.
    std::vector<std::shared_ptr<Device>> devices;
    for (const wxString& name : names)
        devices.push_back(std::make_shared<Device>("id", name, "Group", false));
    DeviceGroupPanel* panel = group("Group", devices);
    expand(panel);
    // Layout may still be pending after the click, so events run before any rectangle is read.
    pumpEvents(std::chrono::milliseconds(50));

    const std::vector<DeviceRow>& rows = panel->rows();
    ASSERT_EQ(rows.size(), std::size(names));
    // The first name fits on one line, so its label is the yardstick: a label of two lines or more
    // is at least twice as high, and one of a single line stays below that.
    const int lineHeight = rows[0].label->GetSize().y;
    EXPECT_GE(rows[1].label->GetSize().y, 2 * lineHeight) << "the long name wraps";
    EXPECT_GE(rows[2].label->GetSize().y, 2 * lineHeight) << "a line break stays";
    EXPECT_LT(rows[4].label->GetSize().y, 2 * lineHeight) << "a name shorter than a line does not wrap";
    // Used for both panels below, since rows sized by a real layout and rows sized from their
    // characters must keep the same rules.
    const auto checkRoom = [](DeviceGroupPanel* panel) {
        const std::vector<DeviceRow>& rows = panel->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].label->GetLabelText());
            const wxRect label = rows[i].label->GetRect();
            const wxRect button = rows[i].button->GetRect();
            // The name, then the button, in the row's own band, below the row before it; the narrowest
            // the group can be leaves room for both.
            EXPECT_LE(label.GetRight(), button.GetLeft());
            // The end of the name plus the width of the button is the least a row needs. If the
            // best size were smaller, a parent that gives the panel just that width would leave
            // the button no room beside the name.
            EXPECT_LE(label.GetRight() + button.GetWidth(), panel->GetBestSize().x);
            if (i > 0) {
                // GetBottom() is the last pixel row inside a rectangle, so strictly greater means
                // that two rows do not share even one.
                EXPECT_GT(label.GetTop(), rows[i - 1].label->GetRect().GetBottom());
                EXPECT_GT(button.GetTop(), rows[i - 1].button->GetRect().GetBottom());
            }
        }
    };
    checkRoom(panel);
    panel->Destroy();

    // Only names told from their characters: the widest still sets the group's narrowest width.
    DeviceGroupPanel* shortNames =
        group("G", {device("A name of about thirty characters"), device("Another name, a bit shorter")});
    expand(shortNames);
    pumpEvents(std::chrono::milliseconds(50));
    ASSERT_EQ(shortNames->rows().size(), 2u);
    checkRoom(shortNames);
}

TEST_F(DeviceGroupPanelTest, RowsShowTheRecordsState) {
    struct Case {
        Flags flags;
        const char* tooltip;
        bool enabled;
        bool animated;
        bool newShown;
        bool upcomingShown;
        bool updatedShown;
    };
    // Processing outranks the install state. After that only a device that is installed and
    // current offers "Delete"; one with an update waiting offers "Download" again and carries the
    // Updated icon. New and Upcoming do not exclude each other, as the last case shows.
    const Case cases[] = {
        {{}, "Download", true, false, false, false, false},
        {{true}, "Delete", true, false, false, false, false},
        {{true, true}, "Download", true, false, false, false, true},
        {{false, false, true}, "Processing", false, true, false, false, false},
        {{false, false, false, true, true}, "Download", true, false, true, true, false},
    };
    std::vector<std::shared_ptr<Device>> devices;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        devices.push_back(device("d" + std::to_string(i), cases[i].flags));
    DeviceGroupPanel* panel = group("Group", devices);
    expand(panel);
    ASSERT_EQ(panel->rows().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DeviceRow& row = panel->rows()[i];
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.label->GetLabelText(), "d" + std::to_string(i));
        EXPECT_EQ(row.button->GetToolTipText(), c.tooltip);
        // A screen reader hears what the button does and to which device.
        EXPECT_EQ(Accessible::name(row.button), wxString(c.tooltip) + " d" + std::to_string(i));
        // These records are processing without a Transfer, so the button is disabled while its
        // animation runs. With a Transfer it stays enabled, because it then cancels the download.
        EXPECT_EQ(row.button->IsEnabled(), c.enabled);
        EXPECT_EQ(row.button->isRunning(), c.animated);
        EXPECT_EQ(shown(row.newIcon), c.newShown);
        EXPECT_EQ(shown(row.upcomingIcon), c.upcomingShown);
        EXPECT_EQ(shown(row.updatedIcon), c.updatedShown);
    }
    // Rows 4 and 2 are the cases that show these icons; in rows that never needed one the pointer
    // may be null.
    EXPECT_EQ(panel->rows()[4].newIcon->GetToolTipText(), "New");
    EXPECT_EQ(Accessible::name(panel->rows()[4].newIcon), "New");
    EXPECT_EQ(panel->rows()[4].upcomingIcon->GetToolTipText(), "Upcoming");
    EXPECT_EQ(panel->rows()[2].updatedIcon->GetToolTipText(), "Updated");
}

TEST_F(DeviceGroupPanelTest, StatusIconsComeAndGoWithTheRecordInTheirPlace) {
    // Installed and current, so the row starts without any icon.
    const auto record = device("d", {true});
    DeviceGroupPanel* panel = group("Group", {record});
    expand(panel);
    // Read afresh after every wait: the rows are handed out again as the view changes.
    auto row = [&]() -> const DeviceRow& { return panel->rows().at(0); };
    EXPECT_FALSE(shown(row().newIcon) || shown(row().updatedIcon) || shown(row().upcomingIcon));

    // An update arrives while the group is open: the row follows the next event for its device.
    record->setInstallState(true, true);
    record->setNew(true);
    // Here a deletion event announces an update: the row takes its icons from the record and not
    // from the kind of event. QueueEvent() takes ownership of the event and delivers it later,
    // from the event loop, which is why the icon has to be waited for.
    wxTheApp->QueueEvent(new DeletedEvent<std::shared_ptr<Device>>(false, record, EVT_DEVICE_DELETED));
    ASSERT_TRUE(waitFor([&] { return shown(row().updatedIcon); }));
    EXPECT_TRUE(shown(row().newIcon));
    // Order in the row: name, New, Updated, then the button at the end.
    EXPECT_LT(row().label->GetPosition().x, row().newIcon->GetPosition().x);
    EXPECT_LT(row().newIcon->GetPosition().x, row().updatedIcon->GetPosition().x);
    EXPECT_LT(row().updatedIcon->GetPosition().x, row().button->GetPosition().x);
    EXPECT_EQ(row().button->GetToolTipText(), "Download");

    // With the update gone the device is installed and current again, so the icon leaves and the
    // button turns from "Download" back to "Delete".
    record->setInstallState(true, false);
    wxTheApp->QueueEvent(
        new DownloadedEvent<std::shared_ptr<Device>>(ErrorCode(), record, EVT_DEVICE_DOWNLOADED));
    ASSERT_TRUE(waitFor([&] { return !shown(row().updatedIcon); }));
    EXPECT_EQ(row().button->GetToolTipText(), "Delete");
}

TEST_F(DeviceGroupPanelTest, GroupButtonFollowsWhatIsLeftToDo) {
    const Flags current{true};
    const Flags missing{};
    const Flags updated{true, true};
    const Flags busy{false, false, true};
    const Flags busyUpdate{true, true, true};
    struct Case {
        const char* what;
        std::vector<Flags> devices;
        bool shown;
        bool enabled;
        bool animated;
    };
    // The button shows while any device is missing or has an update, even one that is processing
    // already. It is disabled and animated only when all of those are processing: busy and
    // busyUpdate leave nothing to start, whereas busy and missing leave one. With nothing to do it
    // is hidden but not disabled.
    const Case cases[] = {
        {"nothing to do", {current, current}, false, true, false},
        {"one missing", {current, missing}, true, true, false},
        {"one updated", {updated, current}, true, true, false},
        {"everything left is processing", {busy, busyUpdate, current}, true, false, true},
        {"one processing, one waiting", {busy, missing}, true, true, false},
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<Device>> devices;
        for (std::size_t i = 0; i < c.devices.size(); ++i)
            devices.push_back(device("d" + std::to_string(i), c.devices[i]));
        DeviceGroupPanel* panel = group("Group", devices);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(panel->groupButton()->IsShown(), c.shown);
        EXPECT_EQ(panel->groupButton()->IsEnabled(), c.enabled);
        EXPECT_EQ(panel->groupButton()->isRunning(), c.animated);
        EXPECT_EQ(panel->groupButton()->GetToolTipText(), "Download All");
        panel->Destroy();
    }
}

TEST_F(DeviceGroupPanelTest, ADeviceEventOfAnotherGroupPassesThroughUntouched) {
    // Bound first, so the application offers it an event only after the group panels passed it on.
    std::vector<DownloadedEvent<std::shared_ptr<Device>>> passedOn;
    // Keeps a copy, because wxWidgets deletes a queued event once it has been handled.
    auto spy = [&](DownloadedEvent<std::shared_ptr<Device>>& event) { passedOn.push_back(event); };
    wxTheApp->Bind(EVT_DEVICE_DOWNLOADED, spy);

    const auto ours = device("ours");
    const auto theirs = device("theirs");
    DeviceGroupPanel* panel = group("Group", {ours});
    ErrorCode failed(DeviceDownloadFailed);
    // Sent with an error status, so the check below can tell that the status passes the group
    // unchanged along with the device.
    wxTheApp->QueueEvent(new DownloadedEvent<std::shared_ptr<Device>>(failed, theirs, EVT_DEVICE_DOWNLOADED));
    ASSERT_TRUE(waitFor([&] { return passedOn.size() == 1; }));
    EXPECT_EQ(passedOn[0].getItem(), theirs);
    EXPECT_EQ(passedOn[0].getStatus().value(), 16777216u);
    EXPECT_EQ(panel->title()->GetLabelText(), "Group (0/1 Installed)");

    // The group's own device: the group takes it and redraws from the record.
    ours->setInstallState(true, false);
    wxTheApp->QueueEvent(
        new DownloadedEvent<std::shared_ptr<Device>>(ErrorCode(), ours, EVT_DEVICE_DOWNLOADED));
    ASSERT_TRUE(waitFor([&] { return panel->title()->GetLabelText() == "Group (1/1 Installed)"; }));
    // The title has changed, so the group has seen the event. The extra time would let the event
    // reach the spy as well if the group had passed it on; the count staying at 1 shows that it
    // did not.
    pumpEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(passedOn.size(), 1u);
    // The group's only device is now current, so nothing is left to download.
    EXPECT_FALSE(panel->groupButton()->IsShown());
    // The spy refers to a local vector while the application outlives this test, so the binding
    // has to end here. Unbind() finds a function object by its address, which is why the lambda
    // has a name and is not written out twice.
    wxTheApp->Unbind(EVT_DEVICE_DOWNLOADED, spy);
}

TEST_F(DeviceGroupPanelTest, DeleteButtonDeletesAtOnceAndTheRowFollowsTheDeletion) {
    // Has to exist before the click, since the last check reads from it whether the deletion asked
    // anything.
    RecordingUiBridge bridge;
    const auto installed = device("installed", {true});
    // A real folder with a file in it, so the test can see the deletion reach the disk and not
    // just the record.
    writeFile(deviceDirectory("installed").GetPath().ToStdString() + "/simulator.json", "{}");
    DeviceGroupPanel* panel = group("Group", {installed});
    expand(panel);
    ASSERT_EQ(panel->rows()[0].button->GetToolTipText(), "Delete");

    clickOn(panel->rows()[0].button);
    // The title changes only with the deletion event, which the group takes.
    ASSERT_TRUE(waitFor([&] { return panel->title()->GetLabelText() == "Group (0/1 Installed)"; }));
    EXPECT_EQ(panel->rows()[0].button->GetToolTipText(), "Download");
    EXPECT_FALSE(wxFileName::DirExists(deviceDirectory("installed").GetPath()));
    EXPECT_TRUE(bridge.agreements().empty()) << "no question before a deletion";
}

TEST_F(DeviceGroupPanelTest, DownloadAllSkipsCurrentAndProcessingDevices) {
    RecordingUiBridge bridge;
    TempDir catalogue;
    ZipBuilder archive;
    archive.file("simulator.json", "{}");
    // All four devices get an archive, also the two that must be skipped: a request for one of
    // those would be answered normally and show up in the list of fetched paths.
    for (const char* name : {"missing", "updated", "current", "busy"})
        archive.writeTo(catalogue / (std::string("devices/pn-") + name + ".zip"));
    // The latency keeps the downloads under way while the checks right after the click look at the
    // processing state.
    LocalServices services({"--catalogue", catalogue.path(), "--latency", "300"});
    const LocalServices::Tokens tokens = services.signIn();
    Credentials::setTokens(tokens.accessToken, tokens.refreshToken, tokens.customerId);

    const auto missing = device("missing");
    const auto updated = device("updated", {true, true});
    const auto current = device("current", {true});
    const auto busy = device("busy", {false, false, true}); // queued earlier, by a click on its row
    // Rows keep this order, and the checks below rely on it: 0 is busy, 1 current, 2 missing and 3
    // updated.
    DeviceGroupPanel* panel = group("Group", {busy, current, missing, updated});
    expand(panel);
    // One device is processing already, but two can still be started, so the button is enabled.
    ASSERT_TRUE(panel->groupButton()->IsEnabled());

    clickOn(panel->groupButton());
    // No wait is needed here: the click marks the records and redraws the rows before it returns,
    // ahead of any download finishing.
    EXPECT_TRUE(missing->isProcessing());
    EXPECT_TRUE(updated->isProcessing());
    EXPECT_FALSE(current->isProcessing());
    EXPECT_EQ(panel->rows()[2].button->GetToolTipText(), "Processing");
    EXPECT_EQ(panel->rows()[1].button->GetToolTipText(), "Delete");
    // Everything left to do is under way.
    EXPECT_TRUE(panel->groupButton()->isRunning());
    EXPECT_FALSE(panel->groupButton()->IsEnabled());

    // Only the two were fetched; the group takes their download events.
    ASSERT_TRUE(waitFor([&] { return !missing->isProcessing() && !updated->isProcessing(); },
                        std::chrono::seconds(20)));
    // The record can stop processing before its event has redrawn the row, so the tooltip gets a
    // wait of its own.
    ASSERT_TRUE(waitFor([&] { return panel->rows()[3].button->GetToolTipText() == "Delete"; }));
    std::vector<std::string> fetched;
    for (const Json::Value& request : services.requestLog()) {
        const std::string path = request["path"].asString();
        // The log holds other requests too; each device fetched here makes one with this ending,
        // so these paths tell which devices were asked for.
        if (path.find("/lmrInfo") != std::string::npos)
            fetched.push_back(path);
    }
    // The order counts as well: missing stands before updated in the panel and is fetched first.
    EXPECT_EQ(fetched, (std::vector<std::string>{
                           "/production/api/lmr-product-onboarding/devices/pn-missing/lmrInfo",
                           "/production/api/lmr-product-onboarding/devices/pn-updated/lmrInfo"}));
    // The current device and the two downloads make three; busy was never installed.
    EXPECT_EQ(panel->title()->GetLabelText(), "Group (3/4 Installed)");
    // The one still marked processing keeps the group busy until its own download ends.
    EXPECT_FALSE(panel->groupButton()->IsEnabled());
}

TEST_F(DeviceGroupPanelTest, ALongGroupGivesWidgetsOnlyToTheRowsInViewAndFollowsTheScroll) {
    auto* scrolled = new wxScrolledWindow(m_frame, wxID_ANY, wxDefaultPosition, wxSize(600, 400));
    // One scroll unit is 5 pixels, which the scroll positions further down have to reckon with.
    scrolled->SetScrollRate(5, 5);
    std::vector<std::shared_ptr<Device>> devices;
    // Every third device is installed and every seventh is new, so what a row must show follows
    // from its index alone: 21 has "Delete" and the New icon, 22 has "Download" and no icon.
    for (int i = 0; i < 500; ++i)
        devices.push_back(device("d" + std::to_string(i), {i % 3 == 0, false, false, i % 7 == 0}));
    auto* panel = new DeviceGroupPanel(scrolled, "Group", devices);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 0, wxEXPAND);
    scrolled->SetSizer(sizer);
    // Makes the frame size the scrolled window, and the panel in it, before the group opens,
    // because which rows get widgets depends on the part in view.
    m_frame->SendSizeEvent();
    expand(panel);
    pumpEvents(std::chrono::milliseconds(50));

    // Every row takes its room, so the view scrolls over all of them, but few have widgets.
    EXPECT_GT(scrolled->GetVirtualSize().GetHeight(), 500 * 20);
    // Checks whatever rows have widgets at the moment. They may start at any index, but must
    // follow each other without a gap and include expectedIndex.
    const auto checkRows = [&](std::size_t expectedIndex) {
        const std::vector<DeviceRow>& rows = panel->rows();
        ASSERT_FALSE(rows.empty());
        // The frame is 500 pixels high and a row takes more than 20 on average, so about 25 fit
        // into view. A limit of 60 leaves room for rows kept just outside it and is still far from
        // 500.
        EXPECT_LT(rows.size(), 60u);
        bool found = false;
        // Keyboard navigation follows the order of the child windows. The chain starts at the
        // group button, and each row's button has to come later than the one before it, also after
        // widgets were handed to other rows.
        wxWindow* previousButton = panel->groupButton();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const DeviceRow& row = rows[i];
            SCOPED_TRACE(row.index);
            found = found || row.index == expectedIndex;
            // Each row shows its own device, below the one before it, in the tab order after it.
            EXPECT_EQ(row.device, devices[row.index]);
            EXPECT_EQ(row.label->GetLabelText(), "d" + std::to_string(row.index));
            EXPECT_EQ(row.button->GetToolTipText(), row.index % 3 == 0 ? "Delete" : "Download");
            EXPECT_EQ(shown(row.newIcon), row.index % 7 == 0);
            EXPECT_TRUE(row.label->IsShown() && row.button->IsShown());
            // A line belongs to the row below it, so only device 0 has none. After scrolling, the
            // first row in the list has another index and therefore shows its line.
            EXPECT_EQ(row.separator != nullptr && row.separator->IsShown(), row.index > 0);
            if (i > 0) {
                EXPECT_EQ(row.index, rows[i - 1].index + 1);
                EXPECT_GE(row.label->GetPosition().y, rows[i - 1].button->GetRect().GetBottom());
            }
            const wxWindowList& children = panel->GetChildren();
            EXPECT_LT(children.IndexOf(previousButton), children.IndexOf(row.button));
            previousButton = row.button;
        }
        EXPECT_TRUE(found) << "no row for device " << expectedIndex;
    };
    checkRows(0);

    // Scrolling to the end hands the widgets to the last rows.
    scrolled->Scroll(0, scrolled->GetVirtualSize().GetHeight());
    // Scroll() takes units, not pixels, so the full pixel height lies far past the end and the
    // view stops at the last position. The widgets move to the new rows in response, hence the
    // wait.
    ASSERT_TRUE(waitFor([&] { return !panel->rows().empty() && panel->rows().back().index == 499; }));
    checkRows(499);
    // And back to the middle.
    scrolled->Scroll(0, scrolled->GetVirtualSize().GetHeight() / 2 / 5);
    // Half the height divided by 5 turns pixels into units and puts the view near device 250.
    // Asking for more than 150 leaves a margin for rows kept above the view.
    ASSERT_TRUE(waitFor([&] { return !panel->rows().empty() && panel->rows().front().index > 150; }));
    checkRows(panel->rows().front().index + 1);
}

TEST_F(DeviceGroupPanelTest, ArrowKeysOpenAndCloseAndEveryButtonIsNamed) {
    // The group's name in the buttons' spoken names is the one given to the panel, not the "Group"
    // stored in the records.
    DeviceGroupPanel* panel = group("Wearables", {device("Pulse 9"), device("Orbit", {true})});
    EXPECT_EQ(Accessible::name(panel->expandButton()), "Expand Wearables");
    EXPECT_EQ(Accessible::name(panel->groupButton()), "Download All Wearables");

    // The key goes straight to the expand button's handler, so the button needs no focus and the
    // result can be checked at once.
    const auto press = [&](int key) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.SetEventObject(panel->expandButton());
        panel->expandButton()->GetEventHandler()->ProcessEvent(event);
    };
    // Left and Right each lead to a fixed state and do not toggle, so both are pressed once with
    // the group closed and once with it open.
    press(WXK_LEFT);
    EXPECT_TRUE(panel->isCollapsed()) << "Left leaves a closed group closed";
    press(WXK_RIGHT);
    ASSERT_FALSE(panel->isCollapsed());
    EXPECT_EQ(Accessible::name(panel->expandButton()), "Collapse Wearables");
    ASSERT_EQ(panel->rows().size(), 2u);
    // Display order is the order given: "Pulse 9" first.
    EXPECT_EQ(Accessible::name(panel->rows()[0].button), "Download Pulse 9");
    EXPECT_EQ(Accessible::name(panel->rows()[1].button), "Delete Orbit");
    press(WXK_RIGHT);
    EXPECT_FALSE(panel->isCollapsed()) << "Right leaves an open group open";
    press(WXK_LEFT);
    EXPECT_TRUE(panel->isCollapsed());
    EXPECT_EQ(Accessible::name(panel->expandButton()), "Expand Wearables");
}

TEST_F(DeviceGroupPanelTest, ADownloadingRowShowsItsPlaceAndFiguresAndItsButtonOrEscapeCancelsIt) {
    const auto waiting = device("Pulse 9", {false, false, true});
    const auto running = device("Orbit", {false, false, true});
    const auto deleting = device("Halo", {true, false, true}); // processing without a download
    // Test and record share each Transfer. The test plays the part of the download by setting its
    // place and bytes, and later reads from the same object whether the row asked for a cancel.
    auto queued = std::make_shared<Transfer>();
    auto fetching = std::make_shared<Transfer>();
    waiting->setTransfer(queued);
    running->setTransfer(fetching);
    DeviceGroupPanel* panel = group("Wearables", {waiting, running, deleting});
    expand(panel);
    ASSERT_EQ(panel->rows().size(), 3u);

    queued->setPlace(2);
    // The row counts 1000 bytes to a kB: 40000 and 120000 become "40 of 120 kB".
    fetching->setBytes(40000, 120000);
    // No device event is queued here, so the rows have to learn of the change from the Transfer
    // itself.
    ASSERT_TRUE(waitFor([&] { return shown(panel->rows()[1].progress) && shown(panel->rows()[0].progress); },
                        std::chrono::seconds(5)));
    EXPECT_TRUE(waitFor([&] { return panel->rows()[0].progress->GetLabel() == "Queued, place 2"; },
                        std::chrono::seconds(5)))
        << panel->rows()[0].progress->GetLabel();
    EXPECT_TRUE(waitFor([&] { return panel->rows()[1].progress->GetLabel() == "40 of 120 kB"; },
                        std::chrono::seconds(5)))
        << panel->rows()[1].progress->GetLabel();
    // Halo is processing too, but without a Transfer there are no figures to show.
    EXPECT_FALSE(shown(panel->rows()[2].progress));
    // The figures sit after the name, before the button, on the row's own line.
    const wxRect figures = panel->rows()[1].progress->GetRect();
    EXPECT_GE(figures.GetLeft(), panel->rows()[1].label->GetRect().GetRight());
    EXPECT_LE(figures.GetRight(), panel->rows()[1].button->GetRect().GetLeft());

    // A download keeps the animation; its button now cancels it. A deletion keeps the plain processing state.
    for (std::size_t i : {0u, 1u}) {
        const DeviceRow& row = panel->rows()[i];
        EXPECT_TRUE(row.button->isRunning());
        EXPECT_TRUE(row.button->IsEnabled());
        // While a download runs, the tooltip and the spoken name differ: the first tells the
        // state, the second what a press does. In other rows the spoken name is the tooltip
        // followed by the device's name.
        EXPECT_EQ(row.button->GetToolTipText(), "Processing");
        EXPECT_EQ(Accessible::name(row.button), "Cancel " + row.device->getDisplayName());
    }
    EXPECT_EQ(Accessible::name(panel->rows()[2].button), "Processing Halo");
    EXPECT_FALSE(panel->rows()[2].button->IsEnabled());

    // The figures follow the download (byte counts reach the rows a few times a second at most).
    pumpEvents(std::chrono::milliseconds(150));
    fetching->setBytes(90000, 120000);
    ASSERT_TRUE(waitFor([&] { return panel->rows()[1].progress->GetLabel() == "90 of 120 kB"; },
                        std::chrono::seconds(5)))
        << panel->rows()[1].progress->GetLabel();

    // The click acts on the Transfer directly, so the cancel is visible as soon as the handler
    // returns.
    clickOn(panel->rows()[1].button);
    EXPECT_TRUE(fetching->isCancelled());
    // Escape cancels the download of the row whose button receives the key. Here that is the
    // queued one, so a download can be cancelled before its first byte.
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(panel->rows()[0].button);
    panel->rows()[0].button->GetEventHandler()->ProcessEvent(escape);
    EXPECT_TRUE(queued->isCancelled());

    // Once the download is over the row is as before, with no figures.
    waiting->setTransfer(nullptr);
    waiting->setProcessing(false);
    // Comes after the record was cleared, so a row redrawn because of it finds neither a Transfer
    // nor the processing flag.
    queued->finish();
    ASSERT_TRUE(waitFor([&] { return !shown(panel->rows()[0].progress); }, std::chrono::seconds(5)));
    // The record was never marked installed, so the row offers the download again.
    EXPECT_EQ(panel->rows()[0].button->GetToolTipText(), "Download");
}

TEST_F(DeviceGroupPanelTest, TheHeaderSumsUpTheGroupsDownloadsWhileTheyRun) {
    std::vector<std::shared_ptr<Device>> devices;
    std::vector<std::shared_ptr<Transfer>> transfers;
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
        devices.push_back(device(name, {false, false, true}));
        transfers.push_back(std::make_shared<Transfer>());
        devices.back()->setTransfer(transfers.back());
    }
    DeviceGroupPanel* panel = group("Wearables", devices); // closed: the header alone is in view
    EXPECT_TRUE(shown(panel->summary()));
    // None of the three has reported any bytes yet, so all of them count as queued and no name is
    // given.
    EXPECT_EQ(panel->summary()->GetLabel(), "3 devices queued") << "behind another group's download";
    EXPECT_EQ(Accessible::name(panel->groupButton()), "Downloading Wearables");

    // The first byte count turns a queued download into the running one, which makes it 1 of 3;
    // 120000 and 845000 bytes read as 120 of 845 kB.
    transfers[0]->setBytes(120000, 845000);
    ASSERT_TRUE(waitFor([&] { return panel->summary()->GetLabel().StartsWith("Downloading 1 of 3: "); },
                        std::chrono::seconds(5)))
        << panel->summary()->GetLabel();
    EXPECT_EQ(panel->summary()->GetLabel(), "Downloading 1 of 3: Alpha, 120 of 845 kB");
    // The summary sits after the title, on the header's line.
    EXPECT_GE(panel->summary()->GetRect().GetLeft(), panel->title()->GetRect().GetRight());

    // The first one ends; the second one runs: two of three.
    devices[0]->setTransfer(nullptr);
    // From here on only two devices have a Transfer, yet the header must say "2 of 3": a download
    // that has ended still counts in the total while others are left.
    devices[0]->setProcessing(false);
    transfers[0]->finish();
    wxTheApp->QueueEvent(
        new DownloadedEvent<std::shared_ptr<Device>>(ErrorCode(), devices[0], EVT_DEVICE_DOWNLOADED));
    // The total is 0 this time, so only the start of the text, up to the device's name, is
    // compared and the wording of the figures stays open.
    transfers[1]->setBytes(5000, 0);
    ASSERT_TRUE(
        waitFor([&] { return panel->summary()->GetLabel().StartsWith("Downloading 2 of 3: Bravo, "); },
                std::chrono::seconds(5)))
        << panel->summary()->GetLabel();

    // All over: the header is as before.
    for (std::size_t i : {1u, 2u}) {
        // The same order as for the first device: clear the record, finish the Transfer, then
        // queue the event, so that whatever redraws the header reads the final state.
        devices[i]->setTransfer(nullptr);
        devices[i]->setProcessing(false);
        transfers[i]->finish();
        wxTheApp->QueueEvent(
            new DownloadedEvent<std::shared_ptr<Device>>(ErrorCode(), devices[i], EVT_DEVICE_DOWNLOADED));
    }
    ASSERT_TRUE(waitFor([&] { return !shown(panel->summary()); }, std::chrono::seconds(5)));
    // No device was marked installed, so all three are still to be fetched and the button offers
    // the download again.
    EXPECT_EQ(Accessible::name(panel->groupButton()), "Download All Wearables");
}
