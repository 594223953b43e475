/*
 * Shows a licence text in a web view and returns whether the user accepted it. ask() may be called
 * from a worker: it runs the dialog on the interface thread and waits for the answer. The radio
 * buttons only record the choice in m_accepted; OK and the close event both go through onFinish(),
 * which asks again before a refusal ends the dialog.
 */
#include "ui/account/LicenseDialog.h"

#include "core/UiThread.h"
#include "widgets/Utils.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/webview.h>

namespace SdkManager {

LicenseDialog::LicenseDialog(wxWindow* parent, const wxString& html)
    : wxDialog(parent, wxID_ANY, _("Lumora License Agreement"), wxDefaultPosition, wxSize(500, 600),
               wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_html(html) {
    Utils::setWindowIcon(this);

    m_webView = wxWebView::New(this, wxID_ANY, "about:blank", wxDefaultPosition, wxDefaultSize,
                               wxWebViewBackendWebKit, 0, "wxWebView");
    // The page can only be loaded once the blank start page is there.
    m_webView->Bind(wxEVT_WEBVIEW_NAVIGATED, &LicenseDialog::onFirstNavigation, this);

    auto* accept =
        new wxRadioButton(this, wxID_ANY, _("I accept the terms of the license agreement"), wxDefaultPosition,
                          wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "radioButton");
    auto* decline = new wxRadioButton(this, wxID_ANY, _("I do not accept the terms of the license agreement"),
                                      wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "radioButton");
    auto* ok = new wxButton(this, wxID_OK, _("OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "button");

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_webView, 1, wxEXPAND | wxALL, 10);
    sizer->Add(accept, 0, wxLEFT, 10);
    sizer->Add(decline, 0, wxLEFT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(ok);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    // SetValue() sends no event, so onDecline() does not run here: the starting value of
    // m_accepted has to agree with this preselected button.
    decline->SetValue(true);
    // Return answers with the choice made; Escape asks, like the close box, whether to leave.
    ok->SetDefault();

    accept->Bind(wxEVT_RADIOBUTTON, &LicenseDialog::onAccept, this);
    decline->Bind(wxEVT_RADIOBUTTON, &LicenseDialog::onDecline, this);
    // The handler does not skip the event, so the toolkit's own handling of wxID_OK does not end
    // the dialog before a refusal is confirmed.
    ok->Bind(wxEVT_BUTTON, &LicenseDialog::onOk, this);
    Bind(wxEVT_CLOSE_WINDOW, &LicenseDialog::onClose, this);
}

void LicenseDialog::onFirstNavigation(wxWebViewEvent&) {
    // Unbound first, because loading the text is a navigation too and would call this handler
    // again, loading the page over and over.
    m_webView->Unbind(wxEVT_WEBVIEW_NAVIGATED, &LicenseDialog::onFirstNavigation, this);
    m_webView->SetPage(m_html, "");
}

void LicenseDialog::onAccept(wxCommandEvent&) {
    m_accepted = true;
}

void LicenseDialog::onDecline(wxCommandEvent&) {
    m_accepted = false;
}

void LicenseDialog::onOk(wxCommandEvent&) {
    onFinish();
}

void LicenseDialog::onClose(wxCloseEvent& event) {
    // Cancelling the question keeps the dialog open, but Veto() may only be called on an event
    // that allows it.
    if (!onFinish() && event.CanVeto())
        event.Veto();
}

bool LicenseDialog::onFinish() {
    if (!m_accepted) {
        wxMessageDialog question(
            this, _("By not accepting the license agreement the SDK Manager will close. Continue?"),
            _("Lumora SDK Manager"), wxOK | wxCANCEL);
        if (question.ShowModal() != wxID_OK)
            return false;
    }
    // EndModal() sets what ShowModal() returns in ask(). Destroy() only queues a top-level window
    // for deletion, so the modal loop can still unwind through this object.
    EndModal(m_accepted ? wxID_OK : wxID_CANCEL);
    Destroy();
    return true;
}

bool LicenseDialog::ask(const wxString& html) {
    // The text travels as a plain wide string, so no toolkit string is shared between the threads. A
    // question that cannot be asked (the program ends first) counts as declined.
    return UiThread::callAndWait<bool>(
        [page = html.ToStdWstring()] {
            // Created on the heap because onFinish() destroys it; a dialog on the stack would be
            // deleted twice. After ShowModal() the pointer must not be used again.
            auto* dialog = new LicenseDialog(nullptr, wxString(page));
            return dialog->ShowModal() == wxID_OK;
        },
        false);
}

} // namespace SdkManager
