#pragma once

#include <wx/dialog.h>
#include <wx/filename.h>

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

namespace SdkManager {

// The modal preferences dialog: the three update preferences, the download location (whose data folders are
// moved when it changes) and, for accounts that may use them, the server environment. Nothing is saved until
// OK has passed every check. ShowModal returns wxID_RESET after a saved server change (the program must be
// started again), wxID_OK after any other save and wxID_CANCEL otherwise.
class SettingsWindow : public wxDialog {
public:
    enum {
        OkButtonId = 5148,
        CancelButtonId = 5149,
        DeviceUpdatesChoiceId = 5150,
        SdkUpdatesChoiceId = 5151,
        AppUpdatesChoiceId = 5152,
        SelectButtonId = 5153,
        RestoreButtonId = 5154,
        ServerChoiceId = 5155,
        LocationTextId = 5362,
        MirrorTextId = 5363,
    };

    explicit SettingsWindow(wxWindow* parent);

private:
    void loadValues();
    void layOut();
    // Scrolls the location field to the end of its path and puts the whole path into its tooltip.
    void showLocationEnd();

    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onSelect(wxCommandEvent& event);
    void onRestore(wxCommandEvent& event);
    void onLocationChanged(wxCommandEvent& event);

    // The folder the location field names, trailing blanks ignored.
    wxFileName enteredLocation() const;
    // Asks before each data folder of the new location that would be replaced; false on any No.
    bool confirmOverwrite(const wxFileName& location);

    wxStaticText* m_serverLabel = nullptr;
    wxStaticText* m_sdkUpdatesLabel = nullptr;
    wxStaticText* m_deviceUpdatesLabel = nullptr;
    wxStaticText* m_appUpdatesLabel = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxChoice* m_sdkUpdatesChoice = nullptr;
    wxChoice* m_deviceUpdatesChoice = nullptr;
    wxChoice* m_appUpdatesChoice = nullptr;
    wxChoice* m_serverChoice = nullptr;
    wxStaticText* m_locationLabel = nullptr;
    wxTextCtrl* m_locationText = nullptr;
    wxButton* m_selectButton = nullptr;
    wxButton* m_restoreButton = nullptr;
    wxStaticText* m_mirrorLabel = nullptr;
    wxTextCtrl* m_mirrorText = nullptr; // empty: the maker's own catalogue
};

} // namespace SdkManager
