#pragma once

#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/timer.h>

class wxNotebook;

namespace SdkManager {

class SdkPanel;
class DevicesPanel;

// The frame the signed-in user works in: the "SDK" and "Devices" tabs, the "&File" menu (About,
// preferences, log-out, quit) and the "&Help" menu (the manual page, F1). Created and destroyed by the
// application only. Closing while a download is queued or runs asks first; quitting then cancels the
// downloads and closes once they have stopped. Closing is refused while an SDK archive is being installed
// outside a download the window can cancel.
class MainWindow : public wxFrame {
public:
    // The log-out menu command.
    static constexpr int LogoutId = 5363;

    MainWindow();
    ~MainWindow() override;

    // Lays the Devices tab out again after one of its groups was expanded or collapsed; the tab stays
    // selected.
    void relayoutDevicesTab();

private:
    void onPreferences(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onLogout(wxCommandEvent& event);
    void onPageChanged(wxBookCtrlEvent& event);
    void onClose(wxCloseEvent& event);
    void onQuit(wxCommandEvent& event);
    void onManual(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    // The agreement check, once the frame has been drawn.
    void onFirstIdle(wxIdleEvent& event);
    // Every way of quitting ends here: true when the window may close now. A running download is cancelled
    // first (after the user said so) and the window closes when it has stopped.
    bool mayCloseNow();
    void onQuitTimer(wxTimerEvent& event);

    wxNotebook* m_notebook = nullptr;
    SdkPanel* m_sdkPanel = nullptr;
    DevicesPanel* m_devicesPanel = nullptr;
    // Ticks while the window waits for cancelled downloads to stop.
    wxTimer m_quitTimer;
    int m_quitTicks = 0;
};

} // namespace SdkManager
