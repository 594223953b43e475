// The device notifications of the application: the font list's outcome, and the dialog that lists new
// devices.
#include "ModalAnswers.h"

#include "app/App.h"
#include "devices/Device.h"
#include "gui/support/GuiTest.h"
#include "widgets/ScrollableMessageDialog.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <memory>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

// Queues device and font events to the application object and checks the dialogs or events that
// come out. The application has to be an App, because its handlers are what is tested and app()
// casts to that type without a check. For the device lists, a modal hook lets the dialog open for
// real, and a queued call inspects it inside its modal loop, stores a snapshot and clicks OK. The
// tests then compare the snapshots, after the dialogs have closed.
wxApp* createGuiTestApp() {
    return new App;
}

namespace {

App& app() {
    return *static_cast<App*>(wxTheApp);
}

// The devices share one id and group, so they differ by name alone.
std::vector<DevicePtr> devicesNamed(std::initializer_list<const char*> names) {
    std::vector<DevicePtr> devices;
    for (const char* name : names)
        devices.push_back(std::make_shared<Device>("id", wxString::FromUTF8(name), "Group", false));
    return devices;
}

// What a shown list dialog looked like, taken inside its modal loop before its OK button was clicked.
struct ShownDialog {
    wxString title;
    wxString name;
    wxString text;
    wxSize size;
    bool hasBitmap = false;
    bool hasButton = false;
    bool textScrolls = false;
};

class ListDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        m_answers.setOtherDialogs([this](wxDialog* dialog) {
            // Other dialogs are cancelled at once, so none can block the test.
            if (!dynamic_cast<ScrollableMessageDialog*>(dialog))
                return int(wxID_CANCEL);
            // The hook runs before the dialog is shown. The queued call runs later, once the modal
            // loop handles events.
            dialog->CallAfter([this, dialog] { inspectAndClose(dialog); });
            return int(wxID_NONE); // shown for real
        });
    }

    void inspectAndClose(wxDialog* dialog) {
        ShownDialog shown;
        shown.title = dialog->GetTitle();
        shown.name = dialog->GetName();
        shown.size = dialog->GetSize();
        auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow("staticText"));
        auto* panel = dynamic_cast<wxScrolledWindow*>(dialog->FindWindow("panel"));
        // A missing control gives a readable mismatch instead of a null access.
        shown.text = text ? text->GetLabel() : wxString("<no text>");
        shown.hasBitmap = dynamic_cast<wxStaticBitmap*>(dialog->FindWindow("staticBitmap")) != nullptr;
        shown.hasButton = dynamic_cast<wxButton*>(dialog->FindWindow("button")) != nullptr;
        // The text scrolls when its full height exceeds the visible height; without a panel this
        // is false.
        shown.textScrolls = panel && panel->GetVirtualSize().GetHeight() > panel->GetClientSize().GetHeight();
        // Stored before the click, which ends the dialog.
        m_shown.push_back(shown);
        click(dialog, wxID_OK);
    }

    bool waitForDialogs(std::size_t count) {
        // A snapshot is stored while its dialog is still open, so the count alone would return too
        // early.
        return waitFor([&] { return m_shown.size() >= count && shownTopLevelWindows("dialog").empty(); });
    }

    ModalAnswers m_answers;
    std::vector<ShownDialog> m_shown;
};

} // namespace

TEST_F(ListDialogs, ListsNewDevicesSortedWithBullets) {
    struct Case {
        wxEventType type;
        const char* title;
        const char* heading;
    };
    const Case cases[] = {
        {EVT_DEVICES_AVAILABLE, "Devices Available", "New devices are available for download:\n\n"},
        {EVT_DEVICES_DOWNLOADED, "Devices Downloaded", "New devices are being downloaded:\n\n"},
    };
    for (const Case& c : cases) {
        // The names show the order: case is ignored and digits compare as numbers. Plain text
        // order would put "Unit 10" before "unit 9", because 1 sorts before 9.
        app().QueueEvent(new ListEvent<DevicePtr>(devicesNamed({"Unit 10", "unit 9", "Alpha"}), c.type));
    }
    ASSERT_TRUE(waitForDialogs(2));
    ASSERT_EQ(m_shown.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(m_shown[i].title, cases[i].title);
        EXPECT_EQ(m_shown[i].name, "dialog");
        EXPECT_EQ(m_shown[i].text,
                  wxString::FromUTF8(cases[i].heading) +
                      wxString::FromUTF8("\xE2\x80\xA2 Alpha\n\xE2\x80\xA2 unit 9\n\xE2\x80\xA2 Unit 10\n"));
        EXPECT_TRUE(m_shown[i].hasBitmap);
        EXPECT_TRUE(m_shown[i].hasButton);
    }
}

TEST_F(ListDialogs, ALongListScrollsInADialogOfFixedSize) {
    std::vector<DevicePtr> devices;
    for (int i = 1; i <= 40; ++i)
        devices.push_back(
            std::make_shared<Device>("id", wxString::Format("Lumora Model %d", i), "Group", false));
    app().QueueEvent(new ListEvent<DevicePtr>(devices, EVT_DEVICES_AVAILABLE));
    ASSERT_TRUE(waitForDialogs(1));
    // The size stays fixed however long the list is, so 40 lines have to scroll.
    EXPECT_EQ(m_shown[0].size, wxSize(430, 500));
    EXPECT_TRUE(m_shown[0].textScrolls);
    // Number order puts Model 40 last; text order would end with Model 9.
    EXPECT_TRUE(m_shown[0].text.EndsWith(wxString::FromUTF8("\xE2\x80\xA2 Lumora Model 40\n")));
}

TEST(FontListOutcome, AFailureBecomesTheDeviceListFailure) {
    std::vector<DownloadedEvent<void*>> received;
    // Does not call Skip(), so handlers bound earlier do not get the event as well.
    auto spy = [&](DownloadedEvent<void*>& event) { received.push_back(event); };
    app().Bind(EVT_DEVICE_LIST_DOWNLOADED, spy);

    ErrorCode expired;
    expired.set(ErrorCategory::Http, 401);
    app().QueueEvent(new DownloadedEvent<void*>(expired, nullptr, EVT_FONT_LIST_DOWNLOADED));
    ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
    // The value holds the category and the HTTP status: 50331648 + 401 = 50332049.
    EXPECT_EQ(received[0].getStatus().value(), 50332049u);
    EXPECT_EQ(received[0].getItem(), nullptr);
    // The spy refers to a local vector, so it has to be unbound before the test returns.
    app().Unbind(EVT_DEVICE_LIST_DOWNLOADED, spy);
}
