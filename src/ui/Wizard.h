#pragma once

#include <wx/frame.h>

#include <functional>

class wxButton;
class wxIdleEvent;
class wxPanel;
class wxSizer;
class wxStaticText;

namespace SdkManager {

// Shown instead of the main window while the user is not signed in. The first page signs the user in
// through the login window; on the very first run three more pages ask how SDK Manager builds, SDKs and the
// device library are updated in the background. Finishing stores the answers and the credentials and queues
// EVT_WIZARD_COMPLETE (id 0) to the application, which replaces the wizard by the main window.
class Wizard : public wxFrame {
public:
    // The login page's button.
    static constexpr int LoginButtonId = 5365;

    Wizard();

private:
    void setupFrame();
    void showPage();
    // Page 1 to 3: an explanation, a question and two choices stored in the member at once.
    struct Choice {
        wxString nextLabel;
        wxString explanation;
        wxString question;
        wxString first;
        wxString second;
        int firstSpacing;
        int Wizard::*member;
    };
    static Choice choiceOfPage(unsigned int page);
    wxSizer* buildChoicePage(wxWindow* parent, const Choice& choice);
    void showLoginPage();
    // The choice page of m_page.
    void showChoicePage();
    // Once the first page has been drawn: the agreement check, and room for the choice pages.
    void onFirstIdle(wxIdleEvent& event);
    // Makes the page panel as large as the largest choice page.
    void reserveRoomForChoicePages();
    // Empties the page panel and gives it the new page's sizer.
    void installPage(wxSizer* sizer, std::function<bool()> complete);
    void growToFit();
    int pageWidth() const;
    void updateNextButton();
    void finish();
    wxString loginStatus() const;

    void onNext(wxCommandEvent& event);
    void onBack(wxCommandEvent& event);
    void confirmExit(wxCommandEvent& event);
    void onLoginComplete(wxCommandEvent& event);
    void openLoginWindow();
    void onAbout(wxCommandEvent& event);

    unsigned int m_page = 0;
    std::function<bool()> m_pageComplete;
    bool m_loggedIn = false;
    int m_sdkManagerUpdate = 0;
    int m_sdkUpdate = 0;
    int m_deviceUpdate = 0;
    bool m_wizardRun = false;
    // Set once the application has been told; a second press must not open a second main window.
    bool m_finished = false;

    wxPanel* m_pagePanel = nullptr;
    wxButton* m_backButton = nullptr;
    wxButton* m_nextButton = nullptr;
    wxButton* m_cancelButton = nullptr;
};

} // namespace SdkManager
