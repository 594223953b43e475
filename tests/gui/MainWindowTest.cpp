// ctest-resource-lock: keyring
// The main window: its tabs and menu, the preferences shortcut, log-out, the refused close during an
// installation and the question before quitting during a download.
#include "ModalAnswers.h"

#include "gui/support/GuiTest.h"
#include "sdk/Sdk.h"
#include "sdk/SdkManager.h"
#include "services/Transfer.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "ui/MainWindow.h"
#include "ui/SettingsWindow.h"
#include "ui/TransferView.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

namespace {

// Drives a real main window by menu commands, close requests and one simulated key press, then
// checks what it asks of its surroundings. The fixture builds a fresh window per test; a modal
// hook answers the dialogs, while the bridge records messages and quit requests and tells the
// window whether it may exit. A test first sets the answers or the exit flag, then acts, because
// dialogs open and are answered inside the action itself. Closing destroys the window later, from
// the event loop, so the tests run events until the weak window pointer turns null.
const wxString kCannotExit = "Cannot exit the program. Please wait for the current operation to complete.";

// The application's side: records what the window asks for and remembers the installation flag.
class Bridge : public RecordingUiBridge {
public:
    // The latest recorded flag decides, so false followed by true allows the exit. With nothing
    // recorded no installation has begun and exit is allowed; that check also keeps back() off an
    // empty list.
    bool canExit() const override {
        const auto changes = canExitChanges();
        return changes.empty() || changes.back();
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the window is built, because building it already starts work such as the
        // agreement check.
        isolateHome();
        m_window = new MainWindow;
        m_window->Show();
    }
    void TearDown() override {
        // Null when the test itself closed the window, which leaves nothing to destroy.
        if (m_window)
            m_window->Destroy();
        // Destroy() on a top-level window takes effect in the event loop. Running events here
        // keeps a dying window out of the next test.
        waitFor([] { return wxTopLevelWindows.empty(); }, 5s);
    }

    // Found by window name; gives null when the name is missing or belongs to another kind of
    // control.
    wxNotebook* notebook() { return dynamic_cast<wxNotebook*>(m_window->FindWindow("notebook")); }
    // Runs a menu command as choosing the item does.
    void choose(int id) { ASSERT_TRUE(m_window->ProcessCommand(id)) << id; }
    // Reading the messages also checks them: one that is not of kind Info fails the calling test,
    // though its text is still returned.
    std::vector<wxString> infos() const {
        std::vector<wxString> texts;
        for (const auto& [kind, text] : m_bridge.messages()) {
            EXPECT_EQ(kind, UiBridge::DialogKind::Info);
            texts.push_back(text);
        }
        return texts;
    }

    // These helpers are declared before the window pointer and outlive TearDown, so the window can
    // use them until it is gone.
    LocalServices m_services;
    Bridge m_bridge;
    ModalAnswers m_answers;
    // Turns null by itself when the window is destroyed, which is how the tests see that it has
    // gone; a plain pointer would dangle.
    wxWeakRef<MainWindow> m_window;
};

TEST_F(MainWindowTest, OpensOnTheSdkTabWithItsMenu) {
    // Building the window started the agreement check, which asks from a worker.
    EXPECT_TRUE(waitFor([&] { return m_bridge.agreements().size() == 1u; }));
    EXPECT_EQ(m_window->GetTitle(), "Lumora");
    EXPECT_EQ(m_window->GetName(), "frame");

    wxNotebook* tabs = notebook();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetPageCount(), 2u);
    EXPECT_EQ(tabs->GetPageText(0), "SDK");
    EXPECT_EQ(tabs->GetPageText(1), "Devices");
    EXPECT_EQ(tabs->GetSelection(), 0);
    // No smaller than the notebook's minimum: the frame's inside holds at least 680 x 400.
    const wxSize inside = m_window->GetClientSize();
    // A lower bound, since the frame may come out larger than the notebook's minimum.
    EXPECT_GE(inside.x, 680);
    EXPECT_GE(inside.y, 400);
    EXPECT_GE(tabs->GetSize().x, 680);
    EXPECT_GE(tabs->GetSize().y, 400);

    wxMenuBar* bar = m_window->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    // F1, where the desktop looks for help, opens the manual page.
    EXPECT_EQ(bar->GetMenuLabel(1), "&Help");
    ASSERT_EQ(bar->GetMenu(1)->GetMenuItemCount(), 1u);
    EXPECT_EQ(bar->GetMenu(1)->FindItemByPosition(0)->GetId(), wxID_HELP);
    EXPECT_EQ(bar->GetMenu(1)->FindItemByPosition(0)->GetItemLabel(), "&Manual\tF1");
    const wxMenuItemList& items = bar->GetMenu(0)->GetMenuItems();
    const std::pair<int, wxString> expected[] = {{wxID_ABOUT, "About"},
                                                 {wxID_PREFERENCES, "&Preferences\tCtrl+,"},
                                                 {MainWindow::LogoutId, "&Logout"},
                                                 {wxID_EXIT, "&Quit\tCtrl+Q"}};
    // The count is asserted first so that index stays within expected: four items use entries 0 to
    // 3.
    ASSERT_EQ(items.size(), 4u);
    int index = 0;
    for (const wxMenuItem* item : items) {
        EXPECT_EQ(item->GetId(), expected[index].first);
        EXPECT_EQ(item->GetItemLabel(), expected[index].second);
        ++index;
    }
    // The table above uses the same constant and would follow a change of its value; this line
    // pins the number.
    EXPECT_EQ(MainWindow::LogoutId, 5363);
}

TEST_F(MainWindowTest, CtrlCommaOpensThePreferences) {
    int opened = 0;
    m_answers.setOtherDialogs([&](wxDialog* dialog) {
        // wxID_NONE lets a different dialog open for real and leaves the count alone, so it cannot
        // pass for the preferences.
        if (!dynamic_cast<SettingsWindow*>(dialog))
            return int(wxID_NONE);
        EXPECT_EQ(dialog->GetParent(), m_window.get());
        ++opened;
        return int(wxID_CANCEL);
    });

    // The key press itself, through the virtual display's input.
    m_window->Raise();
    m_window->SetFocus();
    // Simulated keys go to whichever window has the focus, so the press has to wait until this one
    // is active.
    waitFor([this] { return m_window->IsActive(); }, 5s);
    wxUIActionSimulator keyboard;
    keyboard.Char(',', wxMOD_CONTROL);
    ASSERT_TRUE(waitFor([&] { return opened == 1; }, 10s));
    EXPECT_TRUE(m_window);
    EXPECT_EQ(m_bridge.quits(), 0);
}

TEST_F(MainWindowTest, PreferencesEndingWithResetQuitTheProgram) {
    // The order matters because quits() keeps counting across the turns: 0 after cancel, 0 after
    // OK, 1 after reset. With reset earlier, the turns after it would still see 1.
    for (const int result : {wxID_CANCEL, wxID_OK, wxID_RESET}) {
        m_answers.setOtherDialogs([result](wxDialog* dialog) {
            return dynamic_cast<SettingsWindow*>(dialog) ? result : int(wxID_NONE);
        });
        choose(wxID_PREFERENCES);
        EXPECT_EQ(m_bridge.quits(), result == wxID_RESET ? 1 : 0) << result;
    }
}

TEST_F(MainWindowTest, LogOutAsksFirstAndCancelLeavesEverything) {
    PersistedSettings& settings = PersistedSettings::instance();
    CredentialStore::save(CredentialStore::AccessToken, "access");
    CredentialStore::save(CredentialStore::CustomerId, "customer");
    settings.setAgreementHash("0123456789ABCDEF0123456789ABCDEF");

    m_answers.script({wxID_CANCEL});
    choose(MainWindow::LogoutId);
    // Asserted, because the lines below read element 0.
    ASSERT_EQ(m_answers.seen().size(), 1u);
    EXPECT_EQ(m_answers.seen()[0].caption, "Confirm log out");
    EXPECT_EQ(m_answers.seen()[0].message,
              "Are you sure you want to log out of SDK Manager? This will exit the program.");
    // With Cancel as the default button, a stray Return does not log the user out.
    EXPECT_TRUE(m_answers.seen()[0].style & wxCANCEL_DEFAULT);
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), "access");
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), "customer");
    EXPECT_EQ(settings.getAgreementHash(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(m_bridge.quits(), 0);
    EXPECT_TRUE(m_window);

    // The first answer was used up by the cancelled attempt, so this one meets the second
    // question.
    m_answers.script({wxID_OK});
    choose(MainWindow::LogoutId);
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), "");
    EXPECT_EQ(settings.getAgreementHash(), "");
    // The total over both attempts: the cancelled one added nothing.
    EXPECT_EQ(m_bridge.quits(), 1);
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileAnSdkIsInstalled) {
    m_bridge.setCanExit(false);
    // Close() without force may be vetoed. It and the Quit command must both be refused, which
    // makes two messages.
    m_window->Close();
    choose(wxID_EXIT);
    // The condition is never true, so events run for the full 100 ms and a wrongly scheduled
    // destruction would show in the next check.
    waitFor([] { return false; }, 100ms);
    ASSERT_TRUE(m_window);
    EXPECT_EQ(infos(), (std::vector<wxString>{kCannotExit, kCannotExit}));

    m_bridge.setCanExit(true);
    m_window->Close();
    EXPECT_TRUE(waitFor([this] { return !m_window; }, 5s));
}

TEST_F(MainWindowTest, QuitWorksOnceTheInstallationEnded) {
    m_bridge.setCanExit(true);
    choose(wxID_EXIT);
    EXPECT_TRUE(waitFor([this] { return !m_window; }, 5s));
    EXPECT_TRUE(infos().empty());
}

TEST_F(MainWindowTest, ACloseThatCannotBeRefusedDestroysTheWindowAnyway) {
    m_bridge.setCanExit(false);
    // With force the close event cannot be vetoed, so the window has to go although the flag still
    // forbids exit.
    m_window->Close(true);
    EXPECT_TRUE(waitFor([this] { return !m_window; }, 5s));
}

TEST_F(MainWindowTest, RelayingOutTheDevicesTabKeepsItSelected) {
    // The window opens on tab 0, so this call has to switch to tab 1; the second call starts from
    // tab 1 and must stay there.
    m_window->relayoutDevicesTab();
    EXPECT_EQ(notebook()->GetSelection(), 1);
    m_window->relayoutDevicesTab();
    EXPECT_EQ(notebook()->GetSelection(), 1);
}

} // namespace

// Every TransferView below the window, in creation order.
void collectTransferViews(wxWindow* window, std::vector<TransferView*>& views) {
    // Depth first, with a view added before what lies below it. Results are appended, so the
    // caller clears the list before a new search.
    for (wxWindow* child : window->GetChildren()) {
        if (auto* view = dynamic_cast<TransferView*>(child))
            views.push_back(view);
        collectTransferViews(child, views);
    }
}

TEST_F(MainWindowTest, TheSdkTableFitsTheWindowWithItsCancelButtons) {
    // The window is fitted to the table when the list arrives: a download's figures and its Cancel button
    // must be inside it, not past the right edge where nobody can reach them.
    ::SdkManager::SdkManager::instance().downloadSdkList();
    std::vector<TransferView*> views;
    ASSERT_TRUE(waitFor([&] {
        // The condition runs repeatedly; without clearing, views from an earlier pass would stay
        // in the list.
        views.clear();
        collectTransferViews(m_window, views);
        return !views.empty();
    }));
    // Gives the window time to finish fitting itself to the table before it is measured.
    waitFor([] { return false; }, 200ms);
    const int inside = m_window->GetClientSize().x;
    for (TransferView* view : views) {
        // The button's own position is relative to its direct parent. Going through screen
        // coordinates makes it comparable with the window's inner width.
        const wxPoint corner = m_window->ScreenToClient(view->cancelButton()->GetScreenPosition());
        EXPECT_LE(corner.x + view->cancelButton()->GetSize().x, inside);
    }
}

TEST_F(MainWindowTest, QuittingDuringADownloadAsksThenCancelsItCleanly) {
    // Rules out the installation refusal, so what stops the quit below is the download question.
    m_bridge.setCanExit(true);
    ::SdkManager::SdkManager& sdks = ::SdkManager::SdkManager::instance();
    ASSERT_TRUE(sdks.fetchSdkList().isSuccess());
    std::shared_ptr<Sdk> sdk;
    // Keeps the first SDK that can be downloaded and is not installed; the !sdk test makes later
    // matches lose.
    for (const auto& each : sdks.getSdks())
        if (!sdk && each->hasUsableFile() && !each->isInstalled())
            sdk = each;
    ASSERT_TRUE(sdk);
    // Slowed before the download is queued, so that it is still running when the test tries to
    // quit.
    m_services.dripBody("/production/developer/downloads/lumora/sdks/" + sdk->getFile(), 100);
    sdks.queueDownload(sdk);
    // The transfer may not exist yet, hence the null check; some data must have arrived before
    // this counts as quitting during a download.
    ASSERT_TRUE(waitFor([&] { return sdk->getTransfer() && sdk->getTransfer()->snapshot().done > 0; }, 20s));

    // Each way of quitting asks; keeping the download leaves everything running.
    const wxString question = "A download is in progress. Quit and cancel it? What was downloaded so far is "
                              "kept, and the next download goes on from there.";
    // One answer for the Quit command and one for the close request.
    m_answers.script({wxID_NO, wxID_NO});
    choose(wxID_EXIT);
    m_window->Close();
    waitFor([] { return false; }, 100ms);
    ASSERT_TRUE(m_window);
    EXPECT_EQ(m_answers.messages(), (std::vector<wxString>{question, question}));
    EXPECT_TRUE(sdks.isDownloading());

    // Quitting cancels, and the window goes once the download has stopped.
    m_answers.script({wxID_YES});
    m_window->Close();
    EXPECT_TRUE(waitFor([this] { return !m_window; }, 10s));
    EXPECT_FALSE(sdks.isDownloading());
    // A cancelled download must leave the SDK neither installed nor marked as busy.
    EXPECT_FALSE(sdk->isInstalled());
    EXPECT_FALSE(sdk->isProcessing());
    EXPECT_TRUE(infos().empty());
}
