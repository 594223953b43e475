#include "ui/MainWindow.h"

#include "core/UiBridge.h"
#include "devices/DeviceManager.h"
#include "sdk/SdkManager.h"
#include "services/Account.h"
#include "services/AgreementManager.h"
#include "services/ServiceAddresses.h"
#include "ui/AboutWindow.h"
#include "ui/SettingsWindow.h"
#include "ui/devices/DevicesPanel.h"
#include "ui/sdk/SdkPanel.h"
#include "widgets/RelayoutEvent.h"
#include "widgets/Utils.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace SdkManager {

namespace {

// How long quitting waits for cancelled downloads to stop before it closes anyway: a cancel ends a transfer
// within a second, but a font download after a device's archive, for one, is not cancelled midway.
constexpr int QuitTickMilliseconds = 100;
constexpr int QuitTicksAtMost = 150;

bool transfersRunning() {
    return SdkManager::instance().isDownloading() || DeviceManager::instance().isDownloading();
}

void refuseExit() {
    Utils::showInfoDialog(_("Cannot exit the program. Please wait for the current operation to complete."));
}

} // namespace

MainWindow::MainWindow()
    : wxFrame(nullptr, wxID_ANY, _("Lumora"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "frame") {
    Utils::setWindowIcon(this);

    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    m_notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    m_notebook->SetMinSize(wxSize(680, 400));
    m_sdkPanel = new SdkPanel(m_notebook);
    m_notebook->AddPage(m_sdkPanel, _("SDK"));
    m_devicesPanel = new DevicesPanel(m_notebook);
    m_notebook->AddPage(m_devicesPanel, _("Devices"));

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(m_notebook, 1, wxEXPAND, 0);
    panel->SetSizer(panelSizer);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND, 0);
    SetSizerAndFit(frameSizer);
    Layout();
    m_notebook->Layout();

    auto* fileMenu = new wxMenu;
    fileMenu->Append(wxID_ABOUT, _("About"), wxEmptyString);
    fileMenu->Append(wxID_PREFERENCES, _("&Preferences\tCtrl+,"), wxEmptyString);
    fileMenu->Append(LogoutId, _("&Logout"), wxEmptyString);
    fileMenu->Append(wxID_EXIT, _("&Quit\tCtrl+Q"), wxEmptyString);
    // F1 is where the desktop looks for help: it opens the SDK's page on the developer site.
    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_HELP, _("&Manual\tF1"), wxEmptyString);
    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, _("&File"));
    menuBar->Append(helpMenu, _("&Help"));
    SetMenuBar(menuBar);

    Bind(wxEVT_MENU, &MainWindow::onPreferences, this, wxID_PREFERENCES);
    Bind(wxEVT_MENU, &MainWindow::onAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &MainWindow::onLogout, this, LogoutId);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MainWindow::onPageChanged, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::onClose, this);
    Bind(wxEVT_MENU, &MainWindow::onQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MainWindow::onManual, this, wxID_HELP);
    Bind(wxEVT_CHAR_HOOK, &MainWindow::onCharHook, this);
    m_quitTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &MainWindow::onQuitTimer, this, m_quitTimer.GetId());
    Bind(EVT_RELAYOUT_REQUEST, [this](wxCommandEvent&) { relayoutDevicesTab(); });
    Bind(wxEVT_IDLE, &MainWindow::onFirstIdle, this);
}

void MainWindow::onFirstIdle(wxIdleEvent& event) {
    event.Skip();
    Unbind(wxEVT_IDLE, &MainWindow::onFirstIdle, this);
    // The agreement check runs on a worker once the frame has been drawn, and the question (if the text
    // changed) opens over it; refusing ends the program. Its request loads the network library, which would
    // hold up the toolkit's own loading of modules while the frame is being shown.
    AgreementManager::instance().checkAgreementWithoutWaiting();
}

MainWindow::~MainWindow() {
    // The toolkit destroys the children one by one after this; a frame still on the screen lays out what is
    // left in between, at sizes too small for the scroll bars of the tabs, which GTK reports as CRITICAL.
    Hide();
}

void MainWindow::relayoutDevicesTab() {
    // ChangeSelection sends no page-change events; switching away and back lays the page out again.
    m_notebook->ChangeSelection(0);
    m_notebook->ChangeSelection(1);
}

void MainWindow::onPreferences(wxCommandEvent&) {
    auto* settings = new SettingsWindow(this);
    const int result = settings->ShowModal();
    settings->Destroy();
    // A server change takes effect at the next start.
    if (result == wxID_RESET)
        UiBridge::get().quit();
}

void MainWindow::onAbout(wxCommandEvent&) {
    AboutWindow about(this);
    about.ShowModal();
}

void MainWindow::onLogout(wxCommandEvent&) {
    wxMessageDialog question(
        this, _("Are you sure you want to log out of SDK Manager? This will exit the program."),
        _("Confirm log out"), wxOK | wxCANCEL | wxCANCEL_DEFAULT);
    if (question.ShowModal() != wxID_OK)
        return;
    // The tokens are only forgotten here, not revoked at the service.
    Account::logout();
    UiBridge::get().quit();
}

void MainWindow::onCharHook(wxKeyEvent& event) {
    // Ctrl+Page Down and Ctrl+Page Up switch tabs from anywhere in the window, as in other desktop programs;
    // the toolkit only does it while the tab strip itself has the focus.
    const int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_PAGEUP)) {
        m_notebook->AdvanceSelection(key == WXK_PAGEDOWN);
        return;
    }
    event.Skip();
}

void MainWindow::onManual(wxCommandEvent&) {
    wxLaunchDefaultBrowser(ServiceAddresses::manualUpdatePage());
}

void MainWindow::onPageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    Layout();
}

void MainWindow::onClose(wxCloseEvent& event) {
    if (!event.CanVeto() || mayCloseNow())
        Destroy();
    else
        event.Veto();
}

void MainWindow::onQuit(wxCommandEvent&) {
    if (mayCloseNow())
        Destroy();
}

bool MainWindow::mayCloseNow() {
    if (m_quitTimer.IsRunning())
        return false; // already waiting for the downloads to stop
    if (transfersRunning()) {
        wxMessageDialog question(this,
                                 _("A download is in progress. Quit and cancel it? What was downloaded "
                                   "so far is kept, and the next download goes on from there."),
                                 _("Quit"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        question.SetYesNoLabels(_("&Quit"), _("&Keep Downloading"));
        if (question.ShowModal() != wxID_YES)
            return false;
        // The last download may have ended while the question was open.
        if (transfersRunning()) {
            SdkManager::instance().cancelAllDownloads();
            DeviceManager::instance().cancelAllDownloads();
            m_quitTicks = 0;
            m_quitTimer.Start(QuitTickMilliseconds);
            return false;
        }
    }
    if (!UiBridge::get().canExit()) {
        refuseExit();
        return false;
    }
    return true;
}

void MainWindow::onQuitTimer(wxTimerEvent&) {
    if (transfersRunning() && ++m_quitTicks < QuitTicksAtMost)
        return;
    m_quitTimer.Stop();
    Destroy();
}

} // namespace SdkManager
