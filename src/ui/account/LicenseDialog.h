#pragma once

#include <wx/dialog.h>

class wxCloseEvent;
class wxCommandEvent;
class wxWebView;
class wxWebViewEvent;

namespace SdkManager {

// Shows the license agreement page and asks the user to accept or decline it. Shown modally; the modal result
// is wxID_OK when the user accepted and wxID_CANCEL when the user declined (and confirmed that the program
// will close). The dialog destroys itself when the user is done; ending the program is left to the caller.
class LicenseDialog : public wxDialog {
public:
    LicenseDialog(wxWindow* parent, const wxString& html);

    // Asks on the user-interface thread and returns the answer, whichever thread calls: there the dialog is
    // shown in place; a worker waits for the answer (UiThread::callAndWait).
    static bool ask(const wxString& html);

private:
    void onFirstNavigation(wxWebViewEvent& event);
    void onAccept(wxCommandEvent& event);
    void onDecline(wxCommandEvent& event);
    void onOk(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    // True when the dialog ended.
    bool onFinish();

    bool m_accepted = false;
    wxString m_html;
    wxWebView* m_webView = nullptr;
};

} // namespace SdkManager
