// ctest-resource-lock: keyring
// The first-run wizard driven through its real pages, with a real sign-in against the local services.
#include "LoginPageDriver.h"
#include "ModalAnswers.h"

#include "core/Events.h"
#include "gui/support/GuiTest.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "ui/Wizard.h"
#include "ui/account/LoginWindow.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

namespace {

// Walks the tree depth first and notes a window before its children, so the results follow the
// order in which siblings were added. Top-level children are skipped with all they contain: an
// open sign-in window is a child of the wizard, and its controls must not be mixed with the
// wizard's own.
template <typename T> void collect(wxWindow* window, std::vector<T*>& found) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (auto* match = dynamic_cast<T*>(child))
            found.push_back(match);
        collect(child, found);
    }
}
template <typename T> std::vector<T*> all(wxWindow* window) {
    std::vector<T*> found;
    collect(window, found);
    return found;
}

class WizardTest : public ::testing::Test {
protected:
    // Brings every test to the same start: production environment, all three update policies at 0
    // and no access token. The home is isolated before the first setting is written, so the steps
    // must stay in this order.
    void SetUp() override {
        isolateHome();
        PersistedSettings& settings = PersistedSettings::instance();
        settings.setServerEnvironment(LocationProduction);
        settings.setAppUpdatePolicy(0);
        settings.setSdkUpdatePolicy(0);
        settings.setDeviceUpdatePolicy(0);
        CredentialStore::save(CredentialStore::AccessToken, wxString());
        // The completion event is caught at the application object, which outlives the fixture;
        // TearDown therefore has to unbind the same handler before this object goes away.
        wxTheApp->Bind(EVT_WIZARD_COMPLETE, &WizardTest::onComplete, this);
    }
    void TearDown() override {
        wxTheApp->Unbind(EVT_WIZARD_COMPLETE, &WizardTest::onComplete, this);
        // The weak reference is null if the wizard is already gone, so it is never destroyed
        // through a dangling pointer.
        if (m_wizard)
            m_wizard->Destroy();
        // Lets the deferred deletions finish, so that the next test does not find windows of this
        // one. After 5 s it goes on regardless.
        waitFor([] { return wxTopLevelWindows.empty(); }, 5s);
    }
    void onComplete(wxCommandEvent& event) {
        EXPECT_EQ(event.GetId(), 0);
        ++m_completions;
    }

    // Builds and shows the wizard and finds its buttons by position: index 0 is the page's Login
    // button, then Back, Next and Cancel. A new button on the login page or in the bottom row
    // shifts these numbers, which the checks on count, id and labels are there to notice.
    void create() {
        m_wizard = new Wizard;
        m_wizard->Show();
        // The page's own Login button comes first; the three below the page follow.
        auto buttons = all<wxButton>(m_wizard);
        ASSERT_EQ(buttons.size(), 4u);
        ASSERT_EQ(buttons[0]->GetId(), Wizard::LoginButtonId);
        m_back = buttons[1];
        m_next = buttons[2];
        m_cancel = buttons[3];
        EXPECT_EQ(m_back->GetLabel(), "< Back");
        EXPECT_EQ(m_cancel->GetLabel(), "Cancel");
    }
    // An event handed straight to the handler would reach a disabled button too, which a real
    // click cannot do. The check on IsEnabled keeps the tests to what a user can press.
    static void press(wxButton* button) {
        ASSERT_TRUE(button->IsEnabled()) << button->GetLabel();
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // Returns the first text with this label, or null if there is none. The label is compared with
    // its line ends turned back into blanks, so callers pass the sentence as one line.
    wxStaticText* textLabelled(const wxString& label) {
        for (wxStaticText* text : all<wxStaticText>(m_wizard)) {
            // Wrapping turned some blanks into line ends.
            wxString shown = text->GetLabel();
            shown.Replace("\n", " ");
            if (shown == label)
                return text;
        }
        return nullptr;
    }
    // The control lies wholly inside its panel, which lies wholly inside the frame: nothing is cut off.
    void expectWithinItsPanel(wxWindow* control) {
        // A rectangle made from a size starts at 0,0, which matches GetRect of the control, as
        // that is relative to its parent.
        const wxRect panel(control->GetParent()->GetClientSize());
        EXPECT_TRUE(panel.Contains(control->GetRect())) << control->GetLabel();
        const wxRect frame(m_wizard->GetClientSize());
        // The panel need not be a direct child of the frame, so its position goes through screen
        // coordinates to become comparable with the frame's client area.
        const wxRect panelInFrame(m_wizard->ScreenToClient(control->GetParent()->GetScreenPosition()),
                                  control->GetParent()->GetSize());
        EXPECT_TRUE(frame.Contains(panelInFrame));
    }
    // The radio buttons of the page shown.
    std::vector<wxRadioButton*> choices() { return all<wxRadioButton>(m_wizard); }
    // SetValue changes the button without sending an event, so the event a user's click would
    // cause is sent by hand, with 1 for "selected".
    static void choose(wxRadioButton* radio) {
        radio->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
        event.SetEventObject(radio);
        event.SetInt(1);
        radio->GetEventHandler()->ProcessEvent(event);
    }
    // Presses the "Login" button, as a click, Return or Space on it does.
    void pressLoginArea() {
        auto* login = dynamic_cast<wxButton*>(wxWindow::FindWindowById(Wizard::LoginButtonId, m_wizard));
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->GetLabel(), "Login");
        EXPECT_TRUE(login->CanAcceptFocusFromKeyboard());
        press(login);
    }
    // Looks at direct children only and, unlike collect, does include top-level ones. A window
    // already marked for deletion is left out, because it stays in the list until its deferred
    // deletion.
    std::vector<wxWindow*> loginWindows() {
        std::vector<wxWindow*> windows;
        for (wxWindow* child : m_wizard->GetChildren())
            if (child->GetId() == LoginWindow::WindowId && !child->IsBeingDeleted())
                windows.push_back(child);
        return windows;
    }
    // Goes from the Login button to a finished sign-in: opens the window, waits for its form,
    // submits it, and takes the enabled Next button as the sign of success. The long limit leaves
    // room for the exchange with the local services.
    void signIn() {
        pressLoginArea();
        ASSERT_EQ(loginWindows().size(), 1u);
        wxWindow* login = loginWindows()[0];
        ASSERT_TRUE(waitForSignInForm(login));
        submitSignInForm(login);
        ASSERT_TRUE(waitFor([this] { return m_next->IsEnabled(); }, 30s));
    }

    // Members are destroyed in reverse order, so the services outlive the bridge and the scripted
    // answers.
    LocalServices m_services;
    RecordingUiBridge m_bridge;
    ModalAnswers m_answers;
    // Does not own the wizard; it turns null when the window is deleted.
    wxWeakRef<Wizard> m_wizard;
    // Plain pointers into the wizard, set by create() and valid only while the wizard exists.
    wxButton* m_back = nullptr;
    wxButton* m_next = nullptr;
    wxButton* m_cancel = nullptr;
    // Counts completion events and does not just note that one came, so a second completion would
    // show.
    int m_completions = 0;
};

TEST_F(WizardTest, FirstRunSignsInAndWalksThroughThreeQuestions) {
    create();
    // Building the wizard started the agreement check, which asks from a worker.
    EXPECT_TRUE(waitFor([&] { return m_bridge.agreements().size() == 1u; }));
    EXPECT_EQ(m_wizard->GetTitle(), "Lumora SDK Manager");
    EXPECT_FALSE(m_wizard->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(m_back->IsEnabled());
    EXPECT_FALSE(m_next->IsEnabled());
    EXPECT_EQ(m_next->GetLabel(), "Next >");
    // A keyboard user starts on the Login button.
    EXPECT_EQ(wxWindow::FindFocus(), wxWindow::FindWindowById(Wizard::LoginButtonId, m_wizard));
    // Taken before the sign-in, so that the status line and each later page can be compared with
    // the first layout.
    const wxSize size = m_wizard->GetSize();

    signIn();
    EXPECT_EQ(m_wizard->GetSize(), size) << "the status line must not resize the wizard";
    wxStaticText* status = textLabelled("Logged in as Dana Developer");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->IsShown());
    expectWithinItsPanel(status);
    EXPECT_FALSE(m_back->IsEnabled());

    struct Page {
        const char* question;
        const char* first;
        const char* second;
        const char* nextLabel;
    };
    const Page pages[] = {
        {"Would you like to allow the SDK manager to update automatically?", "Automatically install updates",
         "Notify me when an update is available", "Next >"},
        {"Would you like to update SDKs in the background?", "Automatically download new SDKs",
         "Notify me when a new SDK is available", "Next >"},
        {"Would you like to update the Lumora device library in the background?",
         "Automatically update the device library", "Notify me when new device updates are available",
         "Finish"}};
    // The loop variable has to be a reference: the body compares its address with that of the
    // first entry to recognise the first page.
    for (const Page& page : pages) {
        SCOPED_TRACE(page.question);
        // The first press leaves the login page; each later one leaves the question before it. On
        // leaving the loop the third question is still open.
        press(m_next);
        EXPECT_NE(textLabelled(page.question), nullptr);
        const auto radios = choices();
        // Fatal, because the lines below index both buttons.
        ASSERT_EQ(radios.size(), 2u);
        EXPECT_EQ(radios[0]->GetLabel(), page.first);
        EXPECT_EQ(radios[1]->GetLabel(), page.second);
        EXPECT_EQ(radios[0]->GetName(), "radioButton");
        expectWithinItsPanel(radios[1]);
        EXPECT_TRUE(radios[0]->GetValue()); // the stored preference, 0
        EXPECT_TRUE(m_back->IsEnabled());
        EXPECT_TRUE(m_next->IsEnabled());
        EXPECT_EQ(m_next->GetLabel(), page.nextLabel);
        EXPECT_EQ(m_wizard->GetSize(), size) << "the wizard keeps one size across its pages";
        // Only the first question takes the detour through the login page. Its second option is
        // chosen there, which is why the app policy ends at 1 while the other two stay at 0.
        if (&page == &pages[0]) {
            choose(radios[1]);
            // Back to the login page keeps the sign-in; forward again keeps the choice.
            press(m_back);
            EXPECT_TRUE(m_next->IsEnabled());
            EXPECT_FALSE(m_back->IsEnabled());
            EXPECT_NE(textLabelled("Logged in as Dana Developer"), nullptr);
            press(m_next);
            // The buttons are fetched again after the return; the pointers in radios were taken
            // before the page was left.
            EXPECT_TRUE(choices()[1]->GetValue());
        }
    }
    // Walking through the questions must not complete anything; only the press on "Finish" that
    // follows may.
    EXPECT_EQ(m_completions, 0);
    press(m_next);
    ASSERT_TRUE(waitFor([this] { return m_completions == 1; }, 10s));

    PersistedSettings& settings = PersistedSettings::instance();
    // The stored value is the index of the chosen button: 1 for the second option of the first
    // question, 0 for the two questions left at their first.
    EXPECT_EQ(settings.getAppUpdatePolicy(), 1);
    EXPECT_EQ(settings.getSdkUpdatePolicy(), 0);
    EXPECT_EQ(settings.getDeviceUpdatePolicy(), 0);
    EXPECT_TRUE(settings.getWizardRun());
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), "Dana Developer");
    EXPECT_FALSE(CredentialStore::load(CredentialStore::AccessToken).empty());
    // A second press cannot complete it twice.
    EXPECT_FALSE(m_next->IsEnabled());
}

TEST_F(WizardTest, AfterAnEarlierRunTheLoginPageFinishesAtOnce) {
    PersistedSettings& settings = PersistedSettings::instance();
    // Set before create(), since the button must read "Finish" as soon as the wizard is built.
    settings.setWizardRun();
    // Two policies are moved away from the 0 written by SetUp, so a wizard that wrote its defaults
    // on finishing would be noticed. The SDK policy stays 0 as the third value to compare.
    settings.setAppUpdatePolicy(1);
    settings.setDeviceUpdatePolicy(1);
    create();
    EXPECT_EQ(m_next->GetLabel(), "Finish");
    EXPECT_FALSE(m_next->IsEnabled());

    signIn();
    press(m_next);
    ASSERT_TRUE(waitFor([this] { return m_completions == 1; }, 10s));
    EXPECT_TRUE(choices().empty()); // no question page was shown
    EXPECT_EQ(settings.getAppUpdatePolicy(), 1);
    EXPECT_EQ(settings.getSdkUpdatePolicy(), 0);
    EXPECT_EQ(settings.getDeviceUpdatePolicy(), 1);
}

TEST_F(WizardTest, PressingLoginAgainBringsTheOpenLoginWindowForward) {
    create();
    pressLoginArea();
    ASSERT_EQ(loginWindows().size(), 1u);
    auto* login = dynamic_cast<wxTopLevelWindow*>(loginWindows()[0]);
    ASSERT_NE(login, nullptr);
    // The user went back to the wizard: the sign-in window lies behind it, without the keyboard.
    m_wizard->Raise();
    m_wizard->SetFocus();
    // Activation is up to the window manager and arrives later, so it is waited for. Without this
    // state the second press would prove nothing, as the sign-in window could have been in front
    // all along.
    ASSERT_TRUE(waitFor([&] { return m_wizard->IsActive() && !login->IsActive(); }, 5s));

    pressLoginArea();
    ASSERT_EQ(loginWindows().size(), 1u);
    // The count alone would also hold if the old window had been closed and replaced, hence the
    // comparison of pointers.
    EXPECT_EQ(loginWindows()[0], login) << "the open window, not a new one";
    EXPECT_TRUE(waitFor([&] { return login->IsActive(); }, 5s)) << "the sign-in window is not in front";
    EXPECT_FALSE(m_wizard->IsActive());
}

TEST_F(WizardTest, CancelAsksAndOnlyYesQuits) {
    create();
    // The answer has to be scripted before the press, because the question is asked while the
    // press is being handled.
    m_answers.script({wxID_NO});
    press(m_cancel);
    ASSERT_EQ(m_answers.seen().size(), 1u);
    EXPECT_EQ(m_answers.seen()[0].caption, "Confirm exit");
    EXPECT_EQ(m_answers.seen()[0].message,
              "Are you sure you want to exit? This will exit the Lumora SDK Manager.");
    // The bridge records a request to quit instead of ending the program, so the test can go on
    // and see both answers.
    EXPECT_EQ(m_bridge.quits(), 0);
    EXPECT_TRUE(m_wizard);
    EXPECT_FALSE(m_next->IsEnabled());

    m_answers.script({wxID_YES});
    press(m_cancel);
    EXPECT_EQ(m_bridge.quits(), 1);
    // Quitting must not count as completing the wizard.
    EXPECT_EQ(m_completions, 0);
}

} // namespace
