#pragma once

// Drives the sign-in page of the local services inside a login window, as a user would.

#include "gui/support/GuiTest.h"
#include "support/LocalServices.h"

#include <wx/webview.h>

#include <chrono>

namespace SdkManager::Testing {

inline wxWebView* loginWebView(wxWindow* loginWindow) {
    return loginWindow ? dynamic_cast<wxWebView*>(loginWindow->FindWindow("wxWebView")) : nullptr;
}

// True once the page has loaded and holds the element.
inline bool pageHasElement(wxWebView* webView, const wxString& elementId) {
    if (!webView || webView->IsBusy())
        return false;
    wxString found;
    webView->RunScript("document.getElementById('" + elementId + "') !== null", &found);
    return found == "true";
}

inline bool waitForSignInForm(wxWindow* loginWindow) {
    return waitFor([loginWindow] { return pageHasElement(loginWebView(loginWindow), "login-form"); },
                   std::chrono::seconds(30));
}

// Fills in the default account and sends the form.
inline void submitSignInForm(wxWindow* loginWindow) {
    loginWebView(loginWindow)
        ->RunScript(wxString::Format("document.getElementById('username').value = '%s';"
                                     "document.getElementById('password').value = '%s';"
                                     "document.getElementById('login-form').submit();",
                                     LocalServices::defaultUser, LocalServices::defaultPassword));
}

} // namespace SdkManager::Testing
