// ctest-resource-lock: keyring
// The Devices tab: the message views and the groups built from the device catalogue.
#include "ModalAnswers.h"

#include "devices/DeviceManager.h"
#include "gui/support/GuiTest.h"
#include "services/Credentials.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "ui/devices/DeviceGroupPanel.h"
#include "ui/devices/DevicesPanel.h"
#include "widgets/Gif.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// Each test gets a new panel in a shown 600 by 500 frame, drives it with a queued result or a
// catalogue download, and reads back the child windows.
class DevicesPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolateHome();
        PersistedSettings::instance().setDeviceUpdatePolicy(2);
        m_frame = new wxFrame(nullptr, wxID_ANY, "devices", wxDefaultPosition, wxSize(600, 500));
        m_panel = new DevicesPanel(m_frame);
        m_frame->Show();
    }
    // The panel is a child of the frame, so destroying the frame destroys it too.
    void TearDown() override { m_frame->Destroy(); }

    // Tests compare the whole vector, so a left-over or extra message fails them just as a wrong
    // one does.
    std::vector<wxString> texts() const {
        std::vector<wxString> labels;
        for (wxStaticText* text : windowsOf<wxStaticText>(m_panel))
            labels.push_back(text->GetLabelText());
        return labels;
    }
    void queueListResult(const ErrorCode& status) {
        // The result goes through the application's event queue, so the panel sees it only once
        // the event loop runs; callers must pump or wait afterwards.
        wxTheApp->QueueEvent(new DownloadedEvent<void*>(status, nullptr, EVT_DEVICE_LIST_DOWNLOADED));
    }

    wxFrame* m_frame = nullptr;
    DevicesPanel* m_panel = nullptr;
};

} // namespace

TEST_F(DevicesPanelTest, FetchingDevicesWhileTheCatalogueIsEmpty) {
    // The first round checks the view as built, the second checks it again after a successful
    // result without records.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(texts(), (std::vector<wxString>{"Fetching Devices"}));
        const auto spinners = windowsOf<Gif>(m_panel);
        ASSERT_EQ(spinners.size(), 1u);
        EXPECT_TRUE(spinners[0]->isRunning());
        EXPECT_FALSE(spinners[0]->IsEnabled());
        EXPECT_EQ(m_panel->scrolledWindow(), nullptr);
        // A list that yields no records leaves the view as it is.
        queueListResult(ErrorCode());
        pumpEvents(std::chrono::milliseconds(100));
    }
}

TEST_F(DevicesPanelTest, ListFailuresShowTheirValueAndWhatToDo) {
    auto status = [](ErrorCategory category, std::uint32_t code) {
        ErrorCode error;
        error.set(category, code);
        return error;
    };
    // The number shown is the category in the top byte plus the code: Http 401 gives 3 * 16777216
    // + 401 = 50332049, and Transfer 7 gives 2 * 16777216 + 7 = 33554439. Only 401 asks for a new
    // login; 404 and an invalid list share the try-again text.
    const std::pair<ErrorCode, const char*> cases[] = {
        {status(ErrorCategory::Http, 401),
         "Unable to download the device list. Error code: 50332049\n\nYour login has expired. Please log out "
         "using File > Logout and log back in."},
        {status(ErrorCategory::Http, 404), "Unable to download the device list. Error code: 50332052\n\nThe "
                                           "server could not complete the request. "
                                           "Please try again later."},
        {ErrorCode(DeviceListInvalid), "Unable to download the device list. Error code: 16777218\n\nThe "
                                       "server could not complete the request. "
                                       "Please try again later."},
        {status(ErrorCategory::Transfer, 7), "Unable to download the device list. Error code: "
                                             "33554439\n\nThe server could not be reached. Please "
                                             "check your internet connection and try again."},
    };
    for (const auto& [error, text] : cases) {
        queueListResult(error);
        // The cases share one panel, so each message has to replace the previous one.
        ASSERT_TRUE(waitFor([&] { return texts() == std::vector<wxString>{text}; })) << text;
        EXPECT_TRUE(windowsOf<Gif>(m_panel).empty()) << "no animation with a failure";
    }
}

TEST_F(DevicesPanelTest, GroupsFromTheCatalogueInGroupOrderAllCollapsed) {
    // Declared before the services, so it is destroyed after them and the folder outlives their
    // use of it.
    TempDir catalogue;
    Json::Value list(Json::arrayValue);
    auto add = [&](const std::string& name, const std::string& group) {
        Json::Value entry(Json::objectValue);
        entry["name"] = name;
        entry["displayName"] = name;
        entry["group"] = group;
        entry["partNumber"] = "pn-" + name;
        entry["lmrInfoHash"] = "h";
        list.append(entry);
    };
    for (int i = 1; i <= 30; ++i)
        add("alpha" + std::to_string(i), "Alpha");
    add("z1", "Zeta");
    add("u9", "Unit 9");
    add("u10", "Unit 10");
    add("b2", "Beta 2");
    add("a3", "Alpha 3");
    // No title for this group appears in the expected list: its device must be left out of the
    // tab.
    add("n1", "Non-LMR");
    writeFile(catalogue / "devices/devices.json", Json::writeString(Json::StreamWriterBuilder(), list));
    LocalServices services({"--catalogue", catalogue.path()});
    const LocalServices::Tokens tokens = services.signIn();
    // The tokens have to be in place before the download below is started.
    Credentials::setTokens(tokens.accessToken, tokens.refreshToken, tokens.customerId);

    DeviceManager::instance().downloadDevices();
    ASSERT_TRUE(waitFor([&] { return m_panel->scrolledWindow() != nullptr; }));
    std::vector<wxString> titles;
    for (DeviceGroupPanel* group : windowsOf<DeviceGroupPanel>(m_panel)) {
        titles.push_back(group->title()->GetLabelText());
        EXPECT_TRUE(group->isCollapsed());
    }
    // Groups run in descending order with numbers compared by value, so Unit 10 precedes Unit 9
    // where plain text order would reverse them, and Alpha 3 precedes the bare Alpha.
    EXPECT_EQ(titles,
              (std::vector<wxString>{"Zeta (1 New, 0/1 Installed)", "Unit 10 (1 New, 0/1 Installed)",
                                     "Unit 9 (1 New, 0/1 Installed)", "Beta 2 (1 New, 0/1 Installed)",
                                     "Alpha 3 (1 New, 0/1 Installed)", "Alpha (30 New, 0/30 Installed)"}));

    // Expanding a long group makes the tab scroll.
    wxScrolledWindow* scrolled = m_panel->scrolledWindow();
    // With all groups collapsed the content must fit, otherwise the growth checked at the end
    // would prove nothing about expanding.
    ASSERT_LE(scrolled->GetVirtualSize().GetHeight(), scrolled->GetClientSize().GetHeight());
    // Alpha is last in the order checked above, and its thirty devices are what overflow the
    // frame.
    DeviceGroupPanel* alpha = windowsOf<DeviceGroupPanel>(m_panel).back();
    wxCommandEvent click(wxEVT_BUTTON, alpha->expandButton()->GetId());
    click.SetEventObject(alpha->expandButton());
    // The click is handed straight to the button's handlers, so no real mouse input is needed; the
    // new size is then awaited because layout may follow later.
    alpha->expandButton()->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(waitFor(
        [&] { return scrolled->GetVirtualSize().GetHeight() > scrolled->GetClientSize().GetHeight(); }));
}
