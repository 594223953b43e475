#include "app/App.h"

#include "core/Events.h"
#include "core/UiThread.h"
#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "devices/FontManager.h"
#include "sdk/Sdk.h"
#include "sdk/SdkManager.h"
#include "services/Account.h"
#include "services/Credentials.h"
#include "services/WebRequest.h"
#include "storage/DownloadFolder.h"
#include "storage/PersistedSettings.h"
#include "ui/MainWindow.h"
#include "ui/Wizard.h"
#include "ui/account/WebPages.h"
#include "ui/update/UpdateDialog.h"
#include "widgets/Accessible.h"
#include "widgets/DialogQueue.h"
#include "widgets/ScrollableMessageDialog.h"
#include "widgets/Utils.h"

#include <wx/cmdline.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace SdkManager {

namespace {

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "displays this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "u", "update", "performing an update", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

} // namespace

App::App() : m_executablePath(wxStandardPaths::Get().GetExecutablePath()) {
    Bind(EVT_FONT_LIST_DOWNLOADED, &App::onFontListDownloaded, this);
    Bind(EVT_DEVICES_AVAILABLE, &App::onDevicesAvailable, this);
    Bind(EVT_DEVICES_DOWNLOADED, &App::onDevicesDownloaded, this);
    Bind(EVT_WIZARD_COMPLETE, &App::onWizardComplete, this);
    Bind(EVT_APP_UPDATE_AVAILABLE, &App::onAppUpdateAvailable, this);
    Bind(EVT_SDKS_AVAILABLE, &App::onSdksAvailable, this);
    Bind(EVT_SDKS_DOWNLOADED, &App::onSdksDownloaded, this);
}

bool App::Initialize(int& argc, wxChar** argv) {
    // The usage text needs no display: it is printed before the toolkit opens one, and asking for it is a
    // successful run.
    if (asksForHelp(argc, argv)) {
        parseCommandLine(argc, argv);
        std::fflush(stdout);
        std::exit(0);
    }
    // The toolkit takes its own options (--display, --class, --name and GTK's) out of the arguments here;
    // OnInit parses what is left.
    return wxApp::Initialize(argc, argv);
}

bool App::asksForHelp(int argc, wxChar** argv) {
    for (int i = 1; i < argc; ++i) {
        const wxString argument(argv[i]);
        if (argument == "--")
            break;
        if (argument == "-h" || argument == "--help")
            return true;
    }
    return false;
}

int App::parseCommandLine(int argc, wxChar** argv) {
    // The usage text goes to the terminal, not to a message box.
    wxMessageOutput* previous = wxMessageOutput::Set(new wxMessageOutputStderr(stdout));
    wxCmdLineParser parser(kCommandLine, argc, argv);
    const int result = parser.Parse(true);
    delete wxMessageOutput::Set(previous);
    m_updateSwitch = result == 0 && parser.Found("update");
    return result;
}

bool App::OnInit() {
    Accessible::guardClosedControlStates();

    if (parseCommandLine(argc, argv) != 0)
        return false;

    if (!m_updateSwitch) {
        const wxString name = wxString::Format("tarvex.lumora.sdkmanager-%s", wxGetUserId());
        m_singleInstanceChecker = std::make_unique<wxSingleInstanceChecker>(name);
        if (m_singleInstanceChecker->IsAnotherRunning()) {
            m_singleInstanceChecker.reset();
            return false;
        }
    }

    m_updater = std::make_unique<Updater>();
    UiBridge::install(this);
    // Archives a killed run left behind; no transfer of this run has started yet, and those that start
    // meanwhile hold their files.
    std::thread([] { DownloadFolder::removeLeftovers(); }).detach();
    return loadUi();
}

int App::OnExit() {
    UiBridge::install(nullptr);
    return 0;
}

bool App::loadUi() {
    wxInitAllImageHandlers();
    if (m_updater && m_updater->hasPendingUpdate().isSuccess()) {
        // A build was staged before the restart: install it behind the update window, nothing else opens.
        m_updating = true;
        UpdateDialog::Environment environment;
        environment.makeUpdater = [] { return std::make_unique<Updater>(); };
        environment.relaunch = [this] { relaunch(); };
        environment.startNormally = [this] { loadUi(); };
        auto* dialog = new UpdateDialog(nullptr, std::move(environment));
        SetTopWindow(dialog);
        UiThread::weakCall(dialog)([](UpdateDialog& shown) {
            shown.SetFocus();
            shown.Show();
            shown.SetFocus();
            shown.update();
        });
        return true;
    }
    // The sign-in on record chooses the first window. The settings file and the secret store are read on a
    // worker while this thread has the toolkit read its theme, which either window needs: the waits overlap.
    // No window may be open meanwhile (the update window closes as this starts): the program goes on.
    SetExitOnFrameDelete(false);
    std::thread([this] {
        // Tokens an older build left in the settings file become the sign-in on record only once they are
        // renewed at the service: with such tokens the sign-in is read after that, on the next worker.
        const bool moving = Account::hasLegacyTokens();
        const std::string customerId = moving ? std::string() : customerOnRecord();
        UiThread::post([this, moving, customerId] { openFirstWindow(moving, customerId); });
    }).detach();
    Utils::loadToolkitTheme();
    return true;
}

void App::openFirstWindow(bool moving, const std::string& customerId) {
    SetExitOnFrameDelete(true);
    // The update check starts once the first window has been drawn: its request loads the network library,
    // and the toolkit, which loads modules of its own while it makes and draws a window, would wait for that.
    Bind(wxEVT_IDLE, &App::checkForAppUpdatesWhenIdle, this);
    if (!moving && customerId.empty()) {
        // Only an older build's user-name entry may be left to remove.
        std::thread([] { Account::migrateLegacyCredentials(); }).detach();
        showWizard();
        return;
    }
    openMainWindow();
    // The id travels as a plain string: no toolkit string is shared between the threads.
    std::thread([this, customerId] {
        Account::migrateLegacyCredentials();
        const std::string customer = customerId.empty() ? customerOnRecord() : customerId;
        WebRequest consent;
        const bool signedIn = !customer.empty() && !consent.isConsentRevoked(wxString::FromUTF8(customer));
        UiThread::post([this, signedIn] { onSignInChecked(signedIn); });
    }).detach();
}

void App::checkForAppUpdatesWhenIdle(wxIdleEvent& event) {
    event.Skip();
    Unbind(wxEVT_IDLE, &App::checkForAppUpdatesWhenIdle, this);
    if (m_updater)
        m_updater->checkForAppUpdates();
}

std::string App::customerOnRecord() {
    const std::string customerId = Credentials::stored(CredentialStore::CustomerId);
    if (customerId.empty() || Credentials::stored(CredentialStore::AccessToken).empty())
        return std::string();
    return customerId;
}

void App::onSignInChecked(bool signedIn) {
    // The window may have been closed while the answer was on its way.
    if (!m_mainWindow)
        return;
    if (signedIn)
        startLists();
    else
        showWizard();
}

void App::showMainWindow() {
    openMainWindow();
    startLists();
}

void App::startLists() {
    std::thread([] { FontManager::instance().downloadFontList(); }).detach();
    SdkManager::instance().downloadSdkList();
}

void App::openMainWindow() {
    if (Wizard* wizard = m_wizard.get()) {
        wizard->Hide();
        wizard->Destroy();
        m_wizard = nullptr;
    }
    if (MainWindow* old = m_mainWindow.get())
        old->Destroy();

    auto* window = new MainWindow();
    m_mainWindow = window;
    SetTopWindow(window);
    UiThread::weakCall(window)([](MainWindow& shown) {
        shown.Iconize(false);
        shown.SetFocus();
        shown.Restore();
        shown.Raise();
        shown.Show();
        shown.SetFocus();
    });
}

void App::showWizard() {
    if (MainWindow* window = m_mainWindow.get()) {
        window->Hide();
        window->Destroy();
        m_mainWindow = nullptr;
    }
    auto* wizard = new Wizard();
    m_wizard = wizard;
    SetTopWindow(wizard);
    wizard->Show();
}

void App::fitMainWindow() {
    if (MainWindow* window = m_mainWindow.get())
        window->Fit();
}

void App::onWizardComplete(wxCommandEvent&) {
    showMainWindow();
}

void App::quit() {
    if (MainWindow* window = m_mainWindow.get()) {
        // The application ends when its last top-level window is gone.
        window->Destroy();
        m_mainWindow = nullptr;
        return;
    }
    wxExit();
}

void App::relaunch() {
    // A queued dialog may be open (the restart message calls this): relaunch once it has closed.
    DialogQueue::instance().whenIdle([this] { relaunchNow(); });
}

void App::relaunchNow() {
    const wxScopedCharBuffer executable = m_executablePath.mb_str(*wxConvCurrent);
    const char* arguments[] = {executable.data(), "--update", nullptr};
    DialogQueue::instance().close();
    wxExecute(const_cast<char**>(arguments), wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
    quit();
}

void App::onAppUpdateAvailable(wxThreadEvent&) {
    DialogQueue::instance().push([this] { runAppUpdateStep(); });
}

void App::runAppUpdateStep() {
    // The process installing a staged build does not start another download.
    if (m_updating || !m_updater)
        return;
    if (PersistedSettings::instance().getAppUpdatePolicy() == 0) {
        wxMessageDialog info(nullptr, _("An update to the SDK Manager is being downloaded."), _("Info"),
                             wxOK);
        info.ShowModal();
    } else {
        wxMessageDialog question(nullptr,
                                 _("An update to the SDK Manager is available. Would you like to update?"),
                                 _("Info"), wxYES_NO);
        if (question.ShowModal() != wxID_YES)
            return;
    }
    // The download runs on a worker; the queue holds its other boxes until the result is in.
    DialogQueue::instance().suspend();
    Updater* updater = m_updater.get();
    std::thread([this, updater] {
        const ErrorCode status = updater->downloadSdkManager();
        UiThread::post([this, status] { onAppUpdateDownloaded(status); });
    }).detach();
}

void App::onAppUpdateDownloaded(const ErrorCode& status) {
    if (status.isSuccess()) {
        DialogQueue::instance().push([this] {
            wxMessageDialog restart(nullptr, _("The SDK Manager will be restarted to install the update."),
                                    _("Info"), wxOK);
            restart.ShowModal();
            relaunch();
        });
    } else if (status == ErrorCode(UpdateSignatureInvalid)) {
        // In place, while the queue still holds its other boxes.
        UpdateDialog::showUpdateError(status);
    }
    DialogQueue::instance().resume();
}

void App::queueMessage(const wxString& text, DialogKind kind) {
    const wxString caption = kind == DialogKind::Error ? _("Error") : _("Info");
    DialogQueue::instance().push([text, caption] {
        wxMessageDialog dialog(nullptr, text, caption, wxOK);
        dialog.ShowModal();
    });
}

bool App::confirmAgreement(const wxString& html) {
    // Shown in place on the user-interface thread; a worker (the SDK download queue) waits for the answer.
    return WebPages::askLicense(html);
}

void App::onSdksAvailable(ListEvent<SdkPtr>& event) {
    const std::vector<SdkPtr> sdks = event.getItems();
    if (!sdks.empty())
        Utils::showInfoDialog(wxString::Format(_("SDK %s is available for download."),
                                               wxString::FromUTF8(sdks.front()->getVersion())));
}

void App::onSdksDownloaded(ListEvent<SdkPtr>& event) {
    const std::vector<SdkPtr> sdks = event.getItems();
    if (!sdks.empty())
        Utils::showInfoDialog(wxString::Format(_("SDK %s is being downloaded."),
                                               wxString::FromUTF8(sdks.front()->getVersion())));
}

void App::onFontListDownloaded(DownloadedEvent<void*>& event) {
    if (event.getStatus().isSuccess()) {
        DeviceManager::instance().downloadDevices();
        return;
    }
    // The Devices tab shows the font list's failure as the device list's, over the last good device list.
    DeviceManager::instance().showLastGoodList(event.getStatus());
}

void App::onDevicesAvailable(ListEvent<DevicePtr>& event) {
    queueDeviceListDialog(_("Devices Available"), _("New devices are available for download:\n\n"),
                          event.getItems());
}

void App::onDevicesDownloaded(ListEvent<DevicePtr>& event) {
    queueDeviceListDialog(_("Devices Downloaded"), _("New devices are being downloaded:\n\n"),
                          event.getItems());
}

void App::queueDeviceListDialog(const wxString& title, const wxString& heading,
                                std::vector<DevicePtr> devices) {
    std::stable_sort(devices.begin(), devices.end(), compareDeviceNames);
    // The text is fixed now; the dialog itself is built when its turn in the queue comes.
    wxString message = heading;
    for (const DevicePtr& device : devices)
        message << wxUniChar(0x2022) << ' ' << device->getDisplayName() << '\n';
    DialogQueue::instance().push([title, message] {
        ScrollableMessageDialog dialog(nullptr, title, message);
        dialog.ShowModal();
    });
}

} // namespace SdkManager
