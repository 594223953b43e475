#include "ui/Wizard.h"

#include "core/Events.h"
#include "core/UiBridge.h"
#include "services/AgreementManager.h"
#include "services/Credentials.h"
#include "storage/PersistedSettings.h"
#include "ui/AboutWindow.h"
#include "ui/account/WebPages.h"
#include "widgets/Accessible.h"
#include "widgets/IconCache.h"
#include "widgets/Utils.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>

namespace SdkManager {

namespace {

const wxColour kLoginColour(16, 154, 215);
// Texts wrap to this width on every page (in pixels at the normal scale), so that the pages, built before
// the wizard shows, agree on one width; a longer translation of a choice can still widen the page.
constexpr int kPageWidth = 360;

} // namespace

Wizard::Wizard()
    : wxFrame(nullptr, wxID_ANY, _("Lumora SDK Manager"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~wxCLOSE_BOX, "frame") {
    Utils::setWindowIcon(this);

    PersistedSettings& settings = PersistedSettings::instance();
    m_sdkManagerUpdate = settings.getAppUpdatePolicy();
    m_sdkUpdate = settings.getSdkUpdatePolicy();
    m_deviceUpdate = settings.getDeviceUpdatePolicy();
    m_wizardRun = settings.getWizardRun();

    setupFrame();
    showPage();
    Bind(wxEVT_IDLE, &Wizard::onFirstIdle, this);

    Bind(EVT_LOGIN_COMPLETE, &Wizard::onLoginComplete, this);
}

void Wizard::setupFrame() {
    auto* mainPanel =
        new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");

    auto* logoColumn = new wxBoxSizer(wxVERTICAL);
    logoColumn->AddStretchSpacer();
    // At every installed size, so a screen scaled by two shows the large drawing, not doubled pixels.
    auto* logo = new wxStaticBitmap(mainPanel, wxID_ANY, getIconBundle(IconId::AppIcon), wxDefaultPosition,
                                    wxDefaultSize, 0, "staticBitmap");
    Accessible::setName(logo, _("Lumora logo"));
    logoColumn->Add(logo, 0, wxALIGN_CENTER_HORIZONTAL);
    logoColumn->AddStretchSpacer();

    m_pagePanel = new wxPanel(mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    m_pagePanel->SetMinSize(wxSize(pageWidth(), -1));

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    columns->Add(logoColumn, 2, wxEXPAND | wxLEFT | wxRIGHT, 10);
    columns->Add(m_pagePanel, 3, wxEXPAND | wxTOP | wxRIGHT, 20);

    m_backButton = new wxButton(mainPanel, wxID_ANY, _("< Back"));
    m_nextButton = new wxButton(mainPanel, wxID_ANY, _("Next >"));
    m_cancelButton = new wxButton(mainPanel, wxID_ANY, _("Cancel"));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_backButton, 1);
    buttons->Add(m_nextButton, 1, wxLEFT | wxRIGHT, 10);
    buttons->Add(m_cancelButton, 1);
    auto* controls = new wxBoxSizer(wxVERTICAL);
    controls->Add(new wxStaticLine(mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                   "staticLine"),
                  0, wxEXPAND | wxBOTTOM, 10);
    controls->Add(buttons, 0, wxEXPAND);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->AddStretchSpacer(2);
    bottom->Add(controls, 3, wxEXPAND);

    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(columns, 1, wxEXPAND);
    mainSizer->Add(bottom, 0, wxEXPAND | wxALL, 20);
    mainPanel->SetSizer(mainSizer);

    m_nextButton->Bind(wxEVT_BUTTON, &Wizard::onNext, this);
    m_backButton->Bind(wxEVT_BUTTON, &Wizard::onBack, this);
    m_cancelButton->Bind(wxEVT_BUTTON, &Wizard::confirmExit, this);

    auto* fileMenu = new wxMenu;
    fileMenu->Append(wxID_ABOUT, _("About"));
    fileMenu->Append(wxID_EXIT, _("&Quit\tCtrl+Q"));
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, _("&File"));
    SetMenuBar(menuBar);
    Bind(wxEVT_MENU, &Wizard::onAbout, this, wxID_ABOUT);
    // The frame has no close box: quitting from the menu asks like "Cancel" does.
    Bind(wxEVT_MENU, &Wizard::confirmExit, this, wxID_EXIT);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(mainPanel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
}

void Wizard::showPage() {
    switch (m_page) {
    case 0:
        showLoginPage();
        break;
    default:
        showChoicePage();
        break;
    }
}

void Wizard::installPage(wxSizer* sizer, std::function<bool()> complete) {
    m_pagePanel->SetSizer(sizer, true);
    m_pagePanel->Fit();
    m_pagePanel->Layout();
    growToFit();
    m_pageComplete = std::move(complete);
    updateNextButton();
}

void Wizard::growToFit() {
    // The frame was fitted before any page existed; a page (or the status line that appears after the
    // login) may need more room. The frame grows to it, but never shrinks while the user moves between pages.
    m_pagePanel->InvalidateBestSize();
    const wxSize needed = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize size = GetSize();
    SetSize(wxSize(std::max(size.x, needed.x), std::max(size.y, needed.y)));
    Layout();
    m_pagePanel->GetParent()->Layout();
    m_pagePanel->Layout();
}

int Wizard::pageWidth() const {
    return FromDIP(kPageWidth);
}

void Wizard::updateNextButton() {
    if (m_pageComplete)
        m_nextButton->Enable(!m_finished && m_pageComplete());
}

wxString Wizard::loginStatus() const {
    const wxString userName = wxString::FromUTF8(Credentials::userName());
    if (!userName.empty())
        return wxString::Format(_("Logged in as %s"), userName);
    return _("Logged In");
}

void Wizard::showLoginPage() {
    m_pagePanel->DestroyChildren();
    m_backButton->Disable();
    m_nextButton->Disable();
    m_nextButton->SetLabel(m_wizardRun ? _("Finish") : _("Next >"));

    const int width = pageWidth();
    auto* welcome =
        new wxStaticText(m_pagePanel, wxID_ANY,
                         _("Welcome to Lumora! The SDK Manager keeps your development environment up to date "
                           "with the latest SDK "
                           "and devices. Before we begin, we need you to log in to your developer account."),
                         wxDefaultPosition, wxSize(-1, 100));
    welcome->Wrap(width - 10);
    welcome->SetMinSize(wxSize(-1, 100));

    // A real button in the login colour: it takes the focus, is read as "Login" and answers Return and
    // Space as well as the mouse. It grows with a longer translation instead of cutting it.
    auto* loginButton = new wxButton(m_pagePanel, LoginButtonId, _("Login"), wxDefaultPosition, wxDefaultSize,
                                     0, wxDefaultValidator, "button");
    loginButton->SetMinSize(FromDIP(wxSize(100, 40)));
    loginButton->SetBackgroundColour(kLoginColour);
    loginButton->SetForegroundColour(*wxWHITE);
    loginButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { openLoginWindow(); });

    auto* status = new wxStaticText(m_pagePanel, wxID_ANY, wxEmptyString);
    status->Hide();

    auto* loginRow = new wxBoxSizer(wxHORIZONTAL);
    loginRow->AddStretchSpacer();
    loginRow->Add(loginButton);
    loginRow->AddStretchSpacer();
    auto* statusRow = new wxBoxSizer(wxHORIZONTAL);
    statusRow->AddStretchSpacer();
    // The status line has its room from the start, so the page does not grow when it appears.
    statusRow->Add(status, 0, wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    statusRow->AddStretchSpacer();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    sizer->Add(welcome, 0, wxEXPAND);
    sizer->Add(loginRow, 0, wxEXPAND);
    sizer->Add(statusRow, 0, wxEXPAND | wxTOP, 10);
    sizer->AddStretchSpacer();

    // Nobody is signed in yet at a first start: no user name to look up in the secret store.
    status->SetLabel(m_loggedIn ? loginStatus() : _("Logged In"));
    if (!m_loggedIn)
        loginButton->SetFocus();
    installPage(sizer, [this, status] {
        if (m_loggedIn) {
            status->SetLabel(loginStatus());
            status->Show();
            growToFit();
        }
        return m_loggedIn;
    });
}

Wizard::Choice Wizard::choiceOfPage(unsigned int page) {
    switch (page) {
    case 1:
        return {_("Next >"),
                _("The SDK Manager can install updates automatically to keep your software up to date."),
                _("Would you like to allow the SDK manager to update automatically?"),
                _("Automatically install updates"),
                _("Notify me when an update is available"),
                15,
                &Wizard::m_sdkManagerUpdate};
    case 2:
        return {
            _("Next >"),
            wxGetTranslation(wxString::FromUTF8(
                "The SDK Manager can install new SDKs even when it\xE2\x80\x99s running in the background. "
                "Would you like to allow SDKs to update in the background?")),
            _("Would you like to update SDKs in the background?"),
            _("Automatically download new SDKs"),
            _("Notify me when a new SDK is available"),
            15,
            &Wizard::m_sdkUpdate};
    default:
        return {_("Finish"),
                _("The SDK Manager can update the Lumora device library in the background, so you can always "
                  "be ready to develop for the latest devices."),
                _("Would you like to update the Lumora device library in the background?"),
                _("Automatically update the device library"),
                _("Notify me when new device updates are available"),
                10,
                &Wizard::m_deviceUpdate};
    }
}

wxSizer* Wizard::buildChoicePage(wxWindow* parent, const Choice& choice) {
    const int width = pageWidth();
    auto* explanationText = new wxStaticText(parent, wxID_ANY, choice.explanation);
    explanationText->Wrap(width);
    auto* questionText = new wxStaticText(parent, wxID_ANY, choice.question);
    questionText->Wrap(width);
    auto* firstChoice = new wxRadioButton(parent, wxID_ANY, choice.first, wxDefaultPosition, wxDefaultSize,
                                          wxRB_GROUP, wxDefaultValidator, "radioButton");
    auto* secondChoice = new wxRadioButton(parent, wxID_ANY, choice.second, wxDefaultPosition, wxDefaultSize,
                                           0, wxDefaultValidator, "radioButton");
    int& member = this->*choice.member;
    (member == 1 ? secondChoice : firstChoice)->SetValue(true);
    firstChoice->Bind(wxEVT_RADIOBUTTON, [&member](wxCommandEvent&) { member = 0; });
    secondChoice->Bind(wxEVT_RADIOBUTTON, [&member](wxCommandEvent&) { member = 1; });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(explanationText);
    sizer->Add(questionText, 0, wxTOP, 10);
    sizer->Add(firstChoice, 0, wxTOP, choice.firstSpacing);
    sizer->Add(secondChoice);
    return sizer;
}

void Wizard::showChoicePage() {
    m_pagePanel->DestroyChildren();
    const Choice choice = choiceOfPage(m_page);
    m_backButton->Enable();
    m_nextButton->Disable();
    m_nextButton->SetLabel(choice.nextLabel);
    installPage(buildChoicePage(m_pagePanel, choice), [] { return true; });
}

void Wizard::onFirstIdle(wxIdleEvent& event) {
    event.Skip();
    Unbind(wxEVT_IDLE, &Wizard::onFirstIdle, this);
    // Both wait until the first page has been drawn. The agreement check runs on a worker, and the question
    // (if the text changed) opens over the wizard; refusing ends the program. Its request loads the network
    // library, which would hold up the toolkit's own loading of modules while the wizard is being shown.
    AgreementManager::instance().checkAgreementWithoutWaiting();
    // The frame grows to its largest page and keeps that size, so that it does not change size between
    // pages; building the other pages before the wizard shows would make every first start wait for them.
    if (!m_wizardRun)
        reserveRoomForChoicePages();
}

void Wizard::reserveRoomForChoicePages() {
    wxSize room = m_pagePanel->GetMinSize();
    for (unsigned int page = 1; page <= 3; ++page) {
        // Built on a hidden panel beside the page on screen, measured and thrown away.
        auto* scratch = new wxPanel(m_pagePanel->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL | wxNO_BORDER);
        scratch->Hide();
        scratch->SetSizer(buildChoicePage(scratch, choiceOfPage(page)));
        room.IncTo(scratch->GetBestSize());
        scratch->Destroy();
    }
    m_pagePanel->SetMinSize(room);
    growToFit();
}

void Wizard::onNext(wxCommandEvent&) {
    if (m_page == 3 || m_wizardRun) {
        finish();
        return;
    }
    ++m_page;
    showPage();
}

void Wizard::onBack(wxCommandEvent&) {
    if (m_page == 0)
        return;
    --m_page;
    showPage();
}

void Wizard::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_nextButton->Disable();

    PersistedSettings& settings = PersistedSettings::instance();
    settings.setSdkUpdatePolicy(m_sdkUpdate);
    Credentials::save();
    settings.setDeviceUpdatePolicy(m_deviceUpdate);
    settings.setAppUpdatePolicy(m_sdkManagerUpdate);
    settings.setWizardRun();
    queueToApp(new wxCommandEvent(EVT_WIZARD_COMPLETE, 0));
}

void Wizard::confirmExit(wxCommandEvent&) {
    wxMessageDialog question(this, _("Are you sure you want to exit? This will exit the Lumora SDK Manager."),
                             _("Confirm exit"), wxYES_NO);
    if (question.ShowModal() == wxID_YES)
        UiBridge::get().quit();
}

void Wizard::onLoginComplete(wxCommandEvent&) {
    m_loggedIn = true;
    updateNextButton();
    // The keyboard goes on where the wizard goes on.
    if (m_nextButton->IsEnabled())
        m_nextButton->SetFocus();
}

void Wizard::openLoginWindow() {
    WebPages::showLoginWindow(this);
}

void Wizard::onAbout(wxCommandEvent&) {
    AboutWindow about(this);
    about.ShowModal();
}

} // namespace SdkManager
