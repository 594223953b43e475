#pragma once

#include "core/Events.h"
#include "core/UiBridge.h"
#include "update/Updater.h"

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/weakref.h>

#include <atomic>
#include <memory>
#include <string>

namespace SdkManager {

class MainWindow;
class Wizard;

class App : public wxApp, public UiBridge {
public:
    App();

    // Answers "--help" before the toolkit opens the display, so it works without one; otherwise lets the
    // toolkit take its own options, and OnInit parses the rest.
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    int OnExit() override;

    // Shows the update window at once when a build is staged; otherwise reads the sign-in on record on a
    // worker, and its answer opens the first window (see openFirstWindow).
    bool loadUi();
    // Replaces any wizard or main window by a new main window and starts its lists.
    void showMainWindow();
    void showWizard();
    void fitMainWindow();
    // The current main window, or null.
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    void relaunch();
    void quit() override;

    bool canExit() const override { return m_canExit.load(); }
    void setCanExit(bool canExit) override { m_canExit.store(canExit); }

    // UiBridge
    void queueMessage(const wxString& text, DialogKind kind) override;
    bool confirmAgreement(const wxString& html) override;

    bool isUpdating() const { return m_updating; }

private:
    // The font list is in: fetch the device list, or show the font list's failure in the Devices tab.
    void onFontListDownloaded(DownloadedEvent<void*>& event);
    // New devices are available, or being downloaded: a dialog lists them by display name.
    void onDevicesAvailable(ListEvent<DevicePtr>& event);
    void onDevicesDownloaded(ListEvent<DevicePtr>& event);
    void queueDeviceListDialog(const wxString& title, const wxString& heading,
                               std::vector<DevicePtr> devices);
    // A new SDK was queued for download, or is available: one message with its version.
    void onSdksAvailable(ListEvent<SdkPtr>& event);
    void onSdksDownloaded(ListEvent<SdkPtr>& event);
    void onAppUpdateAvailable(wxThreadEvent& event);
    // Informs or asks by the self-update preference, then downloads the announced build (a queued dialog).
    void runAppUpdateStep();
    void onWizardComplete(wxCommandEvent& event);
    // Starts the new build; the queued dialogs that wait are dropped.
    void relaunchNow();
    // The first-run wizard when no signed-in account is on record and no older build left tokens to move,
    // the main window otherwise. A worker meanwhile moves those tokens to the secret store and checks the
    // consent; its answer starts the main window's lists, or replaces the window by the wizard.
    void openFirstWindow(bool moving, const std::string& customerId);
    void checkForAppUpdatesWhenIdle(wxIdleEvent& event);
    // The main window, its tabs "processing" until their lists arrive.
    void openMainWindow();
    // The font list (whose event then starts the device list) and the SDK list, on workers.
    void startLists();
    // The customer id of the sign-in on record (access token and customer id), else empty; reads the
    // secret store.
    static std::string customerOnRecord();
    // The answer of the start-up worker: still signed in (and consenting), or not.
    void onSignInChecked(bool signedIn);
    void onAppUpdateDownloaded(const ErrorCode& status);
    // "-h" or "--help" among the arguments (before a "--").
    static bool asksForHelp(int argc, wxChar** argv);
    // Parses the program's own switches, printing the usage text on help or an error; 0 when the run goes on.
    int parseCommandLine(int argc, wxChar** argv);

    // The toolkit owns both windows; weak references clear themselves when a window is destroyed.
    wxWeakRef<MainWindow> m_mainWindow;
    wxWeakRef<Wizard> m_wizard;
    std::unique_ptr<Updater> m_updater;
    std::atomic<bool> m_canExit{true};
    wxString m_executablePath;
    std::unique_ptr<wxSingleInstanceChecker> m_singleInstanceChecker;
    bool m_updateSwitch = false;
    bool m_updating = false;
};

} // namespace SdkManager
