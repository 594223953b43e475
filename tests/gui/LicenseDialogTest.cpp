// The license dialog on the virtual display: the page it shows, accepting, declining with its question, the
// close box, and the question asked from a worker thread through the application.
#include "ui/account/LicenseDialog.h"
#include "app/App.h"
#include "gui/support/GuiTest.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace SdkManager;
using namespace SdkManager::Testing;

// Supplies App as the application object of the GUI test run and exercises LicenseDialog without a
// user. Helpers find the dialog's buttons by type and label and send them the events a click would
// cause. ShowModal blocks its caller, so a timer runs the steps of the modal tests from inside the
// modal loop, and wxTEST_DIALOG answers the question that declining raises. The last test has a
// worker thread call App::confirmAgreement while the main thread answers the dialog.
wxApp* createGuiTestApp() {
    return new App;
}

namespace {

const char kPage[] =
    "<html><body><h1>Lumora SDK License</h1>"
    "<p class=\"disclaimer\">Updated 14 March 2026</p><p>Tarvex grants you</p></body></html>";

// Looks through direct children only, not deeper levels, and returns the first of type T that the
// predicate accepts. Without a predicate the first child of that type wins, and nullptr means
// there was no match.
template <typename T> T* child(wxWindow* parent, const std::function<bool(T*)>& wanted = nullptr) {
    for (wxWindow* window : parent->GetChildren()) {
        if (auto* typed = dynamic_cast<T*>(window); typed && (!wanted || wanted(typed)))
            return typed;
    }
    return nullptr;
}

wxRadioButton* radio(wxWindow* dialog, const char* label) {
    return child<wxRadioButton>(dialog, [&](wxRadioButton* button) { return button->GetLabel() == label; });
}
wxRadioButton* acceptButton(wxWindow* dialog) {
    return radio(dialog, "I accept the terms of the license agreement");
}
wxRadioButton* declineButton(wxWindow* dialog) {
    return radio(dialog, "I do not accept the terms of the license agreement");
}

// Chooses a radio button as a click would: the value, then the event.
void choose(wxRadioButton* button) {
    // SetValue sends no event of its own, so the dialog's handlers would not hear of the choice
    // without the one built below.
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
    event.SetEventObject(button);
    event.SetInt(1);
    button->GetEventHandler()->ProcessEvent(event);
}

void clickOk(wxWindow* dialog) {
    // Takes the first wxButton among the direct children. The label check makes the test fail,
    // instead of pressing the wrong button, if another one ever comes first.
    wxButton* ok = child<wxButton>(dialog);
    ASSERT_NE(ok, nullptr);
    ASSERT_EQ(ok->GetLabel(), "OK");
    wxCommandEvent event(wxEVT_BUTTON, ok->GetId());
    event.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(event);
}

// Shows the dialog modally and runs the steps once it is up, inside its modal loop.
int showModalWith(LicenseDialog* dialog, std::function<void(LicenseDialog*)> steps) {
    wxTimer driver;
    // Each StartOnce gives a single tick, so a tick that comes before the dialog is modal arms the
    // timer again 20 ms later, and once the steps have run it stays idle. The handler captures
    // locals by reference, which is sound because this function does not return before ShowModal
    // does.
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (dialog->IsModal())
            steps(dialog);
        else
            driver.StartOnce(20);
    });
    driver.StartOnce(20);
    return dialog->ShowModal();
}

} // namespace

TEST(LicenseDialog, ShowsThePageWithDeclineChosen) {
    auto* dialog = new LicenseDialog(nullptr, wxString::FromUTF8(kPage));
    dialog->Show();
    EXPECT_EQ(dialog->GetTitle(), "Lumora License Agreement");
    EXPECT_EQ(dialog->GetName(), "dialog");
    auto* webView = dynamic_cast<wxWebView*>(dialog->FindWindowByName("wxWebView", dialog));
    ASSERT_NE(webView, nullptr);
    // The text as the page shows it (the document's rendered text, not the source handed over).
    const auto shownText = [webView] {
        wxString text;
        // A script that fails, or a page without a body yet, gives an empty string, so the wait
        // below simply polls again until the page has loaded.
        return webView->RunScript("document.body ? document.body.innerText : ''", &text) ? text : wxString();
    };
    EXPECT_TRUE(waitFor([&] { return shownText().Contains("Tarvex grants you"); })) << shownText();
    EXPECT_TRUE(shownText().Contains("Updated 14 March 2026"));
    EXPECT_TRUE(declineButton(dialog)->GetValue());
    EXPECT_FALSE(acceptButton(dialog)->GetValue());
    dialog->Destroy();
}

TEST(LicenseDialog, AcceptingEndsWithOk) {
    auto* dialog = new LicenseDialog(nullptr, wxString::FromUTF8(kPage));
    const int result = showModalWith(dialog, [](LicenseDialog* shown) {
        choose(acceptButton(shown));
        clickOk(shown); // no question when accepting
    });
    EXPECT_EQ(result, wxID_OK);
}

TEST(LicenseDialog, DecliningAsksBeforeItEnds) {
    // Cancel in the question returns to the dialog with nothing changed; OK ends it with Cancel.
    auto* dialog = new LicenseDialog(nullptr, wxString::FromUTF8(kPage));
    bool stayedOpen = false;
    const int result = showModalWith(dialog, [&](LicenseDialog* shown) {
        // wxTEST_DIALOG runs the click and answers the message box it opens with the given button.
        // The test fails if no such box appears.
        wxTEST_DIALOG(clickOk(shown), wxExpectModal<wxMessageDialog>(wxID_CANCEL).Describe("the question"));
        // Has to be recorded here, inside the modal loop, because after ShowModal returns the
        // dialog is no longer modal whatever happened.
        stayedOpen = shown->IsModal() && declineButton(shown)->GetValue();
        wxTEST_DIALOG(clickOk(shown), wxExpectModal<wxMessageDialog>(wxID_OK));
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST(LicenseDialog, ChangingTheChoiceBackToDeclineAsksAgain) {
    auto* dialog = new LicenseDialog(nullptr, wxString::FromUTF8(kPage));
    const int result = showModalWith(dialog, [](LicenseDialog* shown) {
        choose(acceptButton(shown));
        // Decline is also the initial choice, so this covers reaching it again by way of Accept.
        choose(declineButton(shown));
        wxTEST_DIALOG(clickOk(shown), wxExpectModal<wxMessageDialog>(wxID_OK));
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST(LicenseDialog, CloseBoxActsAsOk) {
    {
        auto* dialog = new LicenseDialog(nullptr, wxString::FromUTF8(kPage));
        bool stayedOpen = false;
        const int result = showModalWith(dialog, [&](LicenseDialog* shown) {
            wxTEST_DIALOG(shown->Close(), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
            stayedOpen = shown->IsModal(); // the close request was refused
            choose(acceptButton(shown));
            // No box is expected this time: with Accept chosen, closing ends the dialog with
            // wxID_OK.
            shown->Close();
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(result, wxID_OK);
    }
    {
        auto* dialog = new LicenseDialog(nullptr, wxString::FromUTF8(kPage));
        const int result = showModalWith(dialog, [](LicenseDialog* shown) {
            wxTEST_DIALOG(shown->Close(), wxExpectModal<wxMessageDialog>(wxID_OK));
        });
        EXPECT_EQ(result, wxID_CANCEL);
    }
}

TEST(LicenseDialog, WorkerWaitsForTheAnswerGivenOnTheUserInterfaceThread) {
    // The cast holds because createGuiTestApp made the running application an App.
    App& app = *static_cast<App*>(wxTheApp);
    for (const bool accept : {true, false}) {
        std::atomic<bool> done{false};
        // Starts as the opposite of the expected answer, so the final comparison cannot pass
        // unless the worker stored a result. For accept = true it starts as false.
        std::atomic<bool> answer{!accept};
        std::atomic<bool> shownOnUiThread{false};
        std::thread worker([&] {
            answer = app.confirmAgreement(wxString::FromUTF8(kPage));
            // Set after the answer, so whoever sees done as true also sees the answer.
            done = true;
        });

        // Answers the dialog once it is up on this thread, from inside its modal loop.
        wxTimer driver;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The dialog is created inside confirmAgreement, so the test has no pointer to it and
            // searches the top-level windows on each tick until a modal one turns up.
            for (wxWindow* window : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<LicenseDialog*>(window);
                if (dialog && dialog->IsModal()) {
                    shownOnUiThread = wxIsMainThread();
                    // This timer repeats, so it is stopped before answering, or a later tick could
                    // answer the same dialog again. The return further down leaves the loop at
                    // once, since ending the dialog may change the window list being walked.
                    driver.Stop();
                    if (accept) {
                        choose(acceptButton(dialog));
                        clickOk(dialog);
                    } else {
                        wxTEST_DIALOG(clickOk(dialog), wxExpectModal<wxMessageDialog>(wxID_OK));
                    }
                    return;
                }
            }
        });
        driver.Start(20);
        // This thread must go on handling events while it waits, otherwise neither the dialog nor
        // the timer could run and the worker would never get its answer.
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        // The worker uses this iteration's locals by reference, and destroying a thread that was
        // not joined terminates the program.
        worker.join();
        EXPECT_TRUE(shownOnUiThread);
        EXPECT_EQ(answer.load(), accept);
    }
}
