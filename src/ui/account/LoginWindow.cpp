#include "ui/account/LoginWindow.h"

#include "core/Events.h"
#include "core/UiThread.h"
#include "services/Account.h"
#include "services/ErrorAdvice.h"
#include "services/ServiceAddresses.h"
#include "services/UrlEncoding.h"
#include "services/WebRequest.h"
#include "widgets/MessageFace.h"
#include "widgets/Utils.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>
#include <wx/uri.h>

#include <string>
#include <thread>

namespace SdkManager {

namespace {

const char* const kLoginQuery = "?socialEnabled=true&createAccountShown=true&clientId=LumoraSdkManager"
                                "&consentTypeIds=GLOBAL_PRIVACY_POLICY&locationPromptShown=true&reauth=true"
                                "&rememberMeChecked=false&locale=en&cssUrl=";

// The port an address names, or its scheme's default one.
wxString effectivePort(const wxURI& uri) {
    if (uri.HasPort())
        return uri.GetPort();
    const wxString scheme = uri.GetScheme().Lower();
    if (scheme == "https")
        return "443";
    if (scheme == "http")
        return "80";
    return wxString();
}

} // namespace

wxString LoginWindow::ssoEmbedUrl() {
    return ServiceAddresses::current().ssoBase() + "/sso/embed";
}

wxString LoginWindow::loginPageUrl() {
    return ssoEmbedUrl() + kLoginQuery +
           wxString::FromUTF8(percentEncode(ServiceAddresses::loginStyleSheet()));
}

wxString LoginWindow::titleSuffix() {
    if (!Account::instance().hasUpcomingAccess())
        return wxString();
    switch (ServiceAddresses::currentEnvironment()) {
    case ServerEnvironment::Stage:
        return " - STAGE";
    case ServerEnvironment::Test:
        return " - TEST";
    case ServerEnvironment::Production:
        break;
    }
    return " - PRODUCTION";
}

std::vector<wxString> LoginWindow::ticketsInQuery(const wxString& query) {
    std::vector<wxString> tickets;
    wxStringTokenizer tokenizer(query, "&?=", wxTOKEN_RET_EMPTY_ALL);
    bool nextIsTicket = false;
    while (tokenizer.HasMoreTokens()) {
        const wxString token = tokenizer.GetNextToken();
        if (nextIsTicket)
            tickets.push_back(token);
        nextIsTicket = token == "ticket";
    }
    return tickets;
}

bool LoginWindow::isSsoServiceAddress(const wxString& url) {
    const wxURI target(url);
    const wxURI service(ssoEmbedUrl());
    return target.HasScheme() && target.HasServer() &&
           target.GetScheme().Lower() == service.GetScheme().Lower() &&
           target.GetServer().Lower() == service.GetServer().Lower() &&
           effectivePort(target) == effectivePort(service);
}

LoginWindow::LoginWindow(wxWindow* parent)
    : wxFrame(parent, WindowId, _("Lumora SDK Manager Login") + titleSuffix(), wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame") {
    Utils::setWindowIcon(this);

    m_webView = wxWebView::New(this, wxID_ANY, "about:blank", wxDefaultPosition, wxDefaultSize,
                               wxWebViewBackendWebKit, 0, "wxWebView");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_webView, 1, wxEXPAND, 0);

    SetSizer(sizer);
    SetSize(600, 400);

    m_webView->LoadURL(loginPageUrl());

    m_webView->Bind(wxEVT_WEBVIEW_NAVIGATING, &LoginWindow::onNavigating, this);
    m_webView->Bind(wxEVT_WEBVIEW_LOADED, &LoginWindow::onPageLoaded, this);
    m_webView->Bind(wxEVT_WEBVIEW_ERROR, &LoginWindow::onLoadFailed, this);
}

LoginWindow::~LoginWindow() {
    m_webView->Unbind(wxEVT_WEBVIEW_NAVIGATING, &LoginWindow::onNavigating, this);
    m_webView->Unbind(wxEVT_WEBVIEW_LOADED, &LoginWindow::onPageLoaded, this);
    m_webView->Unbind(wxEVT_WEBVIEW_ERROR, &LoginWindow::onLoadFailed, this);
}

void LoginWindow::onNavigating(wxWebViewEvent& event) {
    if (IsBeingDeleted() || m_signingIn) {
        // The login has ended; nothing more is loaded into a closing window or behind the processing face.
        event.Veto();
        return;
    }
    const wxString url = event.GetURL();
    const wxString query = wxURI(url).GetQuery();
    if (!query.Contains("ticket"))
        return;
    // A ticket only counts when the single-sign-on service itself hands it over. Any other site (a page the
    // sign-in links to, or one that imitates the hand-over) is navigated to like any other address.
    if (!isSsoServiceAddress(url))
        return;

    event.Veto();
    signIn(ticketsInQuery(query));
}

void LoginWindow::signIn(const std::vector<wxString>& tickets) {
    m_signingIn = true;
    m_webView->Hide();
    if (m_failure)
        m_failure->Hide();
    GetSizer()->Add(new MessageFace(this, _("Signing in"), true), 1, wxEXPAND, 0);
    Layout();

    // Plain strings cross to the worker: no toolkit string is shared between the threads. The request
    // form-encodes what it sends, so it gets each ticket as the service issued it.
    std::vector<std::string> plainTickets;
    for (const wxString& ticket : tickets)
        plainTickets.push_back(wxURI::Unescape(ticket).utf8_string());
    std::thread([service = ssoEmbedUrl().utf8_string(), tickets = std::move(plainTickets),
                 parent = UiThread::weakCall(GetParent()), window = UiThread::weakCall(this)] {
        for (const std::string& ticket : tickets) {
            WebRequest request;
            request.exchangeServiceTicket(wxString::FromUTF8(service), wxString::FromUTF8(ticket));
        }
        parent([](wxWindow& shown) {
            shown.GetEventHandler()->QueueEvent(new wxCommandEvent(EVT_LOGIN_COMPLETE, -1));
        });
        window([](LoginWindow& done) { done.Destroy(); });
    }).detach();
}

void LoginWindow::onPageLoaded(wxWebViewEvent& event) {
    event.Skip();
    Layout();
    Refresh();
}

void LoginWindow::onLoadFailed(wxWebViewEvent& event) {
    // A navigation stopped on purpose (a vetoed one, or one replaced by the next) is no failure.
    if (IsBeingDeleted() || m_signingIn || event.GetInt() == wxWEBVIEW_NAV_ERR_USER_CANCELLED)
        return;
    // The web view's own text ("Could not connect: Connection refused") tells a user nothing to do. Its
    // error types are coarse: refused connections and unknown hosts often arrive as "other", so only an
    // answer that came and was refused counts as the server's failure.
    const bool answered =
        event.GetInt() == wxWEBVIEW_NAV_ERR_NOT_FOUND || event.GetInt() == wxWEBVIEW_NAV_ERR_REQUEST;
    showFailure(
        _("The sign-in page could not be loaded.") + "\n\n" +
        ErrorAdvice::sentence(answered ? ErrorAdvice::Kind::ServerFailed : ErrorAdvice::Kind::Unreachable));
}

void LoginWindow::showFailure(const wxString& text) {
    // Made on the first failure only: hidden windows of a login that worked would still be asked about by
    // the accessibility layer when the window closes.
    if (!m_failure) {
        m_failure =
            new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "loginFailure");
        m_failureText = new wxStaticText(m_failure, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                         wxALIGN_CENTRE_HORIZONTAL, "loginFailureText");
        auto* retry = new wxButton(m_failure, wxID_ANY, _("Try Again"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "tryAgainButton");
        retry->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tryAgain(); });
        auto* failureSizer = new wxBoxSizer(wxVERTICAL);
        failureSizer->AddStretchSpacer();
        failureSizer->Add(m_failureText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);
        failureSizer->Add(retry, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 20);
        failureSizer->AddStretchSpacer();
        m_failure->SetSizer(failureSizer);
        GetSizer()->Add(m_failure, 1, wxEXPAND, 0);
    }
    m_failureText->SetLabel(text);
    m_failureText->Wrap(FromDIP(500));
    m_webView->Hide();
    m_failure->Show();
    Layout();
    if (wxWindow* retry = m_failure->FindWindow("tryAgainButton"))
        retry->SetFocus();
}

void LoginWindow::tryAgain() {
    if (m_failure)
        m_failure->Hide();
    m_webView->Show();
    Layout();
    m_webView->LoadURL(loginPageUrl());
}

} // namespace SdkManager
