#pragma once

#include <wx/frame.h>
#include <wx/webview.h>

#include <vector>

class wxPanel;
class wxStaticText;

namespace SdkManager {

// Shows the maker's single-sign-on page in an embedded web view. When the page navigates back to the
// single-sign-on service with a service ticket in its query, the window shows its processing face while a
// worker exchanges the ticket for tokens and reads the profile; then the parent receives EVT_LOGIN_COMPLETE
// and the window closes itself. Closing it by hand before that sends nothing; once the exchange has begun it
// runs to its end, and the parent hears of it even if the window was closed meanwhile. A page that cannot
// be loaded (offline, the service down) is replaced by a message of our own with a Try Again button, instead
// of the web view's raw network error.
class LoginWindow : public wxFrame {
public:
    // The wizard finds an open login window by this identifier.
    static constexpr int WindowId = 5364;

    // Builds the window and starts loading the page; the caller shows it.
    explicit LoginWindow(wxWindow* parent);
    ~LoginWindow() override;

    // The single-sign-on page of the current server environment, without query: also the service address
    // the ticket is exchanged for.
    static wxString ssoEmbedUrl();
    // The page with the query string the service expects.
    static wxString loginPageUrl();
    // " - STAGE", " - TEST" or " - PRODUCTION" for accounts that may switch environments, else empty.
    static wxString titleSuffix();

    // The values of every "ticket" key of a query (still percent-encoded), in order.
    static std::vector<wxString> ticketsInQuery(const wxString& query);
    // True when the address has the scheme, host and port of the current single-sign-on service.
    static bool isSsoServiceAddress(const wxString& url);

private:
    void onNavigating(wxWebViewEvent& event);
    void onPageLoaded(wxWebViewEvent& event);
    void onLoadFailed(wxWebViewEvent& event);
    // Puts the message in place of the web view, or the web view back with the sign-in page loading.
    void showFailure(const wxString& text);
    void tryAgain();
    // Exchanges the tickets (still percent-encoded) on a worker behind the processing face.
    void signIn(const std::vector<wxString>& tickets);

    wxWebView* m_webView = nullptr;
    wxPanel* m_failure = nullptr;
    wxStaticText* m_failureText = nullptr;
    bool m_signingIn = false;
};

} // namespace SdkManager
