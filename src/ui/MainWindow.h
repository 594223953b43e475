#pragma once

#include <wx/bookctrl.h>
#include <wx/frame.h>

class wxNotebook;

namespace SdkManager {

class SdkPanel;
class DevicesPanel;

// The frame the signed-in user works in: the "SDK" and "Devices" tabs, the "&File" menu (About,
// preferences, log-out, quit) and the "&Help" menu (the manual page, F1). Created and destroyed by the
// application only. Closing is refused while an SDK archive is being installed.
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

    wxNotebook* m_notebook = nullptr;
    SdkPanel* m_sdkPanel = nullptr;
    DevicesPanel* m_devicesPanel = nullptr;
};

} // namespace SdkManager
