#pragma once

#include "core/Events.h"
#include "core/UiBridge.h"
#include "update/Updater.h"

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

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

    // Chooses and shows the first window: the update window when a build is staged, the main window when a
    // signed-in account is on record, the first-run wizard otherwise.
    bool loadUi();
    void showMainWindow();
    void showWizard();
    void fitMainWindow();
    // The current main window, or null.
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    void relaunch();
    void quit() override;

    bool canExit() const override { return m_canExit.load(); }
    void setCanExit(bool canExit) override { m_canExit.store(canExit); }

    // Appends a dialog step; callable from any thread. Steps run one at a time on the UI thread.
    void queueDialog(std::function<void()> dialog);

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
    void onProcessDialogQueue(wxCommandEvent& event);
    void onDialogTimer(wxTimerEvent& event);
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
    std::mutex m_dialogMutex;
    std::deque<std::function<void()>> m_dialogQueue;
    bool m_dialogBusy = false;
    wxTimer m_dialogTimer;
    bool m_exiting = false;
};

} // namespace SdkManager
