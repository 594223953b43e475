#include "app/App.h"

#include "core/Events.h"
#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "devices/FontManager.h"
#include "sdk/Sdk.h"
#include "sdk/SdkManager.h"
#include "services/Account.h"
#include "services/WebRequest.h"
#include "storage/PersistedSettings.h"
#include "ui/MainWindow.h"
#include "ui/Wizard.h"
#include "ui/account/LicenseDialog.h"
#include "ui/update/UpdateDialog.h"
#include "widgets/ScrollableMessageDialog.h"
#include "widgets/Utils.h"

#include <wx/cmdline.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <curl/curl.h>

#include <algorithm>
#include <future>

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
    Bind(EVT_PROCESS_DIALOG_QUEUE, &App::onProcessDialogQueue, this);
    Bind(EVT_SDKS_AVAILABLE, &App::onSdksAvailable, this);
    Bind(EVT_SDKS_DOWNLOADED, &App::onSdksDownloaded, this);
    m_dialogTimer.Bind(wxEVT_TIMER, &App::onDialogTimer, this);
}

bool App::Initialize(int& argc, wxChar** argv) {
    // The usage text goes to the terminal: no display is needed to read it.
    wxMessageOutput* previous = wxMessageOutput::Set(new wxMessageOutputStderr(stdout));
    wxCmdLineParser parser(kCommandLine, argc, argv);
    const int result = parser.Parse(true);
    delete wxMessageOutput::Set(previous);
    if (result != 0)
        return false;
    m_updateSwitch = parser.Found("update");
    return wxApp::Initialize(argc, argv);
}

bool App::OnInit() {
    curl_global_init(CURL_GLOBAL_ALL);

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
    Account::migrateLegacyCredentials();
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
        auto* dialog = new UpdateDialog(nullptr);
        SetTopWindow(dialog);
        CallAfter([dialog = wxWeakRef<UpdateDialog>(dialog)] {
            if (!dialog)
                return;
            dialog->SetFocus();
            dialog->Show();
            dialog->SetFocus();
            dialog->update();
        });
        return true;
    }
    PersistedSettings& settings = PersistedSettings::instance();
    const wxString accessToken = settings.getAccessToken();
    const wxString customerId = settings.getCustomerId();
    if (m_updater)
        m_updater->checkForAppUpdates();
    WebRequest consent;
    const bool revoked = consent.isConsentRevoked(customerId);

    if (!accessToken.empty() && !customerId.empty() && !revoked)
        showMainWindow();
    else
        showWizard();
    return true;
}

void App::showMainWindow() {
    // Blocks until the font list is in; its event then starts the device list.
    FontManager::instance().downloadFontList();
    SdkManager::instance().downloadSdkList();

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
    CallAfter([window = wxWeakRef<MainWindow>(window)] {
        if (!window)
            return;
        window->Iconize(false);
        window->SetFocus();
        window->Restore();
        window->Raise();
        window->Show();
        window->SetFocus();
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
    const wxScopedCharBuffer executable = m_executablePath.mb_str(*wxConvCurrent);
    const char* arguments[] = {executable.data(), "--update", nullptr};

    std::lock_guard<std::mutex> lock(m_dialogMutex);
    if (m_dialogBusy) {
        // A queued dialog is open: relaunch once it has closed.
        CallAfter([this] { relaunch(); });
        return;
    }
    m_exiting = true;
    wxExecute(const_cast<char**>(arguments), wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
    quit();
}

void App::onAppUpdateAvailable(wxThreadEvent&) {
    queueDialog([this] { runAppUpdateStep(); });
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
    // Runs right here, so no other queued dialog opens during the download.
    const ErrorCode status = m_updater->downloadSdkManager();
    if (status.isSuccess()) {
        queueDialog([this] {
            wxMessageDialog restart(nullptr, _("The SDK Manager will be restarted to install the update."),
                                    _("Info"), wxOK);
            restart.ShowModal();
            relaunch();
        });
    } else if (status == ErrorCode(UpdateSignatureInvalid)) {
        UpdateDialog::showUpdateError(status);
    }
}

void App::queueDialog(std::function<void()> dialog) {
    {
        std::lock_guard<std::mutex> lock(m_dialogMutex);
        m_dialogQueue.push_back(std::move(dialog));
    }
    QueueEvent(new wxCommandEvent(EVT_PROCESS_DIALOG_QUEUE, -1));
}

void App::onProcessDialogQueue(wxCommandEvent&) {
    if (m_exiting)
        return;
    std::function<void()> dialog;
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(m_dialogMutex);
        waiting = m_dialogQueue.size();
        if (waiting > 0 && !m_dialogBusy) {
            dialog = std::move(m_dialogQueue.front());
            m_dialogQueue.pop_front();
            m_dialogBusy = true;
        }
    }
    if (dialog) {
        // Runs a nested event loop; the busy flag keeps other queued dialogs from opening on top.
        dialog();
        std::lock_guard<std::mutex> lock(m_dialogMutex);
        m_dialogBusy = false;
        return;
    }
    if (waiting == 0) {
        std::lock_guard<std::mutex> lock(m_dialogMutex);
        if (m_dialogQueue.empty())
            m_dialogTimer.Stop();
        return;
    }
    if (!m_dialogTimer.IsRunning())
        m_dialogTimer.Start(1000, wxTIMER_CONTINUOUS);
}

void App::onDialogTimer(wxTimerEvent&) {
    QueueEvent(new wxCommandEvent(EVT_PROCESS_DIALOG_QUEUE, -1));
}

void App::queueMessage(const wxString& text, DialogKind kind) {
    const wxString caption = kind == DialogKind::Error ? _("Error") : _("Info");
    queueDialog([text, caption] {
        wxMessageDialog dialog(nullptr, text, caption, wxOK);
        dialog.ShowModal();
    });
}

bool App::confirmAgreement(const wxString& html) {
    // Shown in place on the user-interface thread; a worker (the SDK download queue) waits for the answer.
    return LicenseDialog::ask(html);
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
    // The Devices tab shows the font list's failure as the device list's.
    QueueEvent(new DownloadedEvent<void*>(event.getStatus(), nullptr, EVT_DEVICE_LIST_DOWNLOADED));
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
    queueDialog([title, message] {
        ScrollableMessageDialog dialog(nullptr, title, message);
        dialog.ShowModal();
    });
}

} // namespace SdkManager
