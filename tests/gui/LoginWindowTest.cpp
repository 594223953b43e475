// ctest-resource-lock: keyring
// The login window against the local services: a real sign-in page in the web view, real navigations and
// real ticket exchanges, read back from the services' request log.
#include "LoginPageDriver.h"
#include "ModalAnswers.h"

#include "core/Events.h"
#include "gui/support/GuiTest.h"
#include "services/Account.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "ui/account/LoginWindow.h"
#include "widgets/MessageFace.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/webview.h>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

namespace {

const char* const kLoginQuery = "?socialEnabled=true&createAccountShown=true&clientId=LumoraSdkManager"
                                "&consentTypeIds=GLOBAL_PRIVACY_POLICY&locationPromptShown=true&reauth=true"
                                "&rememberMeChecked=false&locale=en&cssUrl=";

// A local port that was free a moment ago: connections to it are refused.
int closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket);
    return port;
}

class LoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolateHome();
        PersistedSettings::instance().setServerEnvironment(LocationProduction);
        Account::instance().setUpcomingAccess(false);
        CredentialStore::save(CredentialStore::AccessToken, wxString());
        // The wizard's part: the parent that hears about the end of the login.
        m_parent = new wxFrame(nullptr, wxID_ANY, "parent");
        m_parent->Bind(EVT_LOGIN_COMPLETE, [this](wxCommandEvent& event) {
            EXPECT_EQ(event.GetId(), -1);
            ++m_events;
        });
    }
    void TearDown() override {
        if (m_window)
            m_window->Destroy();
        m_parent->Destroy();
        waitFor([] { return wxTopLevelWindows.empty(); }, 5s);
    }

    // Opens the window and waits until the sign-in form is there.
    void open() {
        m_window = new LoginWindow(m_parent);
        m_window->Show();
        ASSERT_TRUE(waitForSignInForm(m_window)) << webView()->GetCurrentURL();
    }
    wxWebView* webView() { return loginWebView(m_window); }
    // A navigation started by the page itself, as a link or a redirect of the sign-in would.
    void navigate(const std::string& url) {
        webView()->RunScript(wxString::FromUTF8("window.location.href = '" + url + "';"));
    }
    bool closed() const { return !m_window; }
    // Lets whatever was queued arrive before the test counts it.
    void settle() {
        for (int i = 0; i < 20; ++i)
            waitFor([] { return false; }, 10ms);
    }

    // The ticket exchanges the services received, by their answer ("200" for a ticket they issued).
    std::vector<std::string> exchanges(const std::string& environment = "production") const {
        std::vector<std::string> outcomes;
        for (const Json::Value& entry : m_services.requestLog()) {
            if (entry["method"].asString() == "POST" &&
                entry["path"].asString() == "/" + environment + "/auth/oauth/service_ticket/token") {
                outcomes.push_back(entry["outcome"].asString());
                EXPECT_NE(entry["body"].asString().find(
                              "&service_url=" + LocalServices::formEscape(
                                                    m_services.url("/" + environment + "/sso/sso/embed"))),
                          std::string::npos)
                    << entry["body"].asString();
            }
        }
        return outcomes;
    }

    LocalServices m_services;
    wxFrame* m_parent = nullptr;
    wxWeakRef<LoginWindow> m_window;
    int m_events = 0;
};

TEST_F(LoginWindowTest, SigningInOnThePageExchangesTheTicketAndCloses) {
    open();
    EXPECT_EQ(m_window->GetId(), 5364);
    EXPECT_EQ(m_window->GetTitle(), "Lumora SDK Manager Login");
    EXPECT_EQ(m_window->GetParent(), m_parent);

    submitSignInForm(m_window);
    ASSERT_TRUE(waitFor([this] { return closed() && m_events > 0; }, 30s));
    settle();
    EXPECT_EQ(m_events, 1);
    EXPECT_EQ(exchanges(), std::vector<std::string>{"200"});
    // The tokens of the answer are stored for the current environment.
    EXPECT_FALSE(CredentialStore::load(CredentialStore::AccessToken).empty());
    EXPECT_FALSE(CredentialStore::load(CredentialStore::CustomerId).empty());
}

TEST_F(LoginWindowTest, EveryTicketKeyIsExchangedBeforeOneEvent) {
    open();
    const std::string first = m_services.signInTicket();
    const std::string second = m_services.signInTicket();
    navigate(m_services.url("/production/sso/sso/embed?ticket=" + first + "&state=x&ticket=" + second));
    ASSERT_TRUE(waitFor([this] { return closed() && m_events > 0; }, 30s));
    settle();
    EXPECT_EQ(m_events, 1);
    EXPECT_EQ(exchanges(), (std::vector<std::string>{"200", "200"}));
}

TEST_F(LoginWindowTest, TheExchangeWaitsBehindTheProcessingFaceAndEndsTheLoginEvenIfClosedMeanwhile) {
    open();
    m_services.setLatency(2000, "/production/auth/oauth/service_ticket/token");
    navigate(m_services.url("/production/sso/sso/embed?ticket=" + m_services.signInTicket()));
    // The window keeps answering while the exchange waits on the network, and says what it does.
    ASSERT_TRUE(waitFor([this] { return closed() || !windowsOf<MessageFace>(m_window).empty(); }, 30s));
    ASSERT_FALSE(closed());
    EXPECT_FALSE(webView()->IsShown());
    EXPECT_EQ(m_events, 0);
    // Closed by hand once the ticket was handed over: the sign-in still ends, and the parent hears of it.
    m_window->Close();
    ASSERT_TRUE(waitFor([this] { return m_events > 0; }, 30s));
    settle();
    EXPECT_EQ(m_events, 1);
    EXPECT_EQ(exchanges(), std::vector<std::string>{"200"});
    EXPECT_FALSE(CredentialStore::load(CredentialStore::AccessToken).empty());
}

TEST_F(LoginWindowTest, TicketOnlyInsideAnotherWordEndsTheLoginWithoutExchange) {
    open();
    navigate(m_services.url("/production/sso/sso/embed?flow=ticketing&tickets=1"));
    ASSERT_TRUE(waitFor([this] { return closed() && m_events > 0; }, 30s));
    settle();
    EXPECT_EQ(m_events, 1);
    EXPECT_TRUE(exchanges().empty());
}

TEST_F(LoginWindowTest, NavigationWithoutTicketGoesOn) {
    open();
    navigate(m_services.url("/production/sso/sso/embed?clientId=LumoraSdkManager&step=2"));
    ASSERT_TRUE(waitFor(
        [this] {
            return closed() ||
                   (webView()->GetCurrentURL().Contains("step=2") && pageHasElement(webView(), "login-form"));
        },
        30s));
    settle();
    EXPECT_FALSE(closed());
    EXPECT_EQ(m_events, 0);
    EXPECT_TRUE(exchanges().empty());
}

TEST_F(LoginWindowTest, TicketFromAnotherHostIsNeitherExchangedNorTheEndOfTheLogin) {
    open();
    // The same server under another name: only the configured single-sign-on service hands out tickets.
    const std::string ticket = m_services.signInTicket();
    const std::string foreign = "http://localhost:" + std::to_string(m_services.port()) +
                                "/production/sso/sso/embed?ticket=" + ticket;
    navigate(foreign);
    ASSERT_TRUE(waitFor(
        [this] {
            return closed() ||
                   (webView()->GetCurrentURL().StartsWith("http://localhost:") && !webView()->IsBusy());
        },
        30s));
    settle();
    EXPECT_FALSE(closed());
    EXPECT_EQ(m_events, 0);
    EXPECT_TRUE(exchanges().empty());
    EXPECT_TRUE(CredentialStore::load(CredentialStore::AccessToken).empty());
}

TEST_F(LoginWindowTest, ClosingByHandSendsNothing) {
    open();
    m_window->Close();
    ASSERT_TRUE(waitFor([this] { return closed(); }, 10s));
    settle();
    EXPECT_EQ(m_events, 0);
    EXPECT_TRUE(exchanges().empty());
}

TEST_F(LoginWindowTest, PageAndTitleFollowTheServerEnvironment) {
    struct Case {
        int location;
        bool upcoming;
        const char* environment;
        const char* suffix;
    };
    const Case cases[] = {{LocationProduction, false, "production", ""},
                          {LocationProduction, true, "production", " - PRODUCTION"},
                          {LocationStage, false, "stage", " - STAGE"},
                          {LocationTest, false, "test", " - TEST"}};
    const std::string styleSheet =
        LocalServices::formEscape(m_services.url("/production/developer/downloads/lumora/"
                                                 "sdk-manager-login.css"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment + std::string(c.suffix));
        PersistedSettings::instance().setServerEnvironment(c.location);
        Account::instance().setUpcomingAccess(c.upcoming);
        m_services.clearRequestLog();
        open();
        EXPECT_EQ(m_window->GetTitle(), wxString("Lumora SDK Manager Login") + c.suffix);

        std::vector<std::string> pages;
        for (const Json::Value& entry : m_services.requestLog())
            if (entry["method"].asString() == "GET" &&
                entry["path"].asString().find("/sso/") != std::string::npos)
                pages.push_back(entry["target"].asString());
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], "/" + std::string(c.environment) + "/sso/sso/embed" + kLoginQuery + styleSheet);
        EXPECT_NE(pages[0].find("%2Fdownloads%2Flumora%2Fsdk-manager-login.css"), std::string::npos);
        m_window->Destroy();
        ASSERT_TRUE(waitFor([this] { return closed(); }, 10s));
    }
}

} // namespace

TEST_F(LoginWindowTest, AnUnreachableServiceShowsWhatToDoAndTryAgainLoadsThePage) {
    // Offline: nothing listens where the sign-in page is looked for.
    const std::string reachable = std::getenv("SDKMANAGER_SERVICE_ROOT");
    // (A port the web engine does not block, on which nothing listens.)
    setenv("SDKMANAGER_SERVICE_ROOT", ("http://127.0.0.1:" + std::to_string(closedPort())).c_str(), 1);
    m_window = new LoginWindow(m_parent);
    m_window->Show();
    wxWindow* failure = nullptr;
    const bool failed = waitFor(
        [this, &failure] {
            failure = m_window->FindWindow("loginFailure");
            return failure && failure->IsShown();
        },
        30s);
    setenv("SDKMANAGER_SERVICE_ROOT", reachable.c_str(), 1);
    ASSERT_TRUE(failed) << "no message of our own in place of the page";

    EXPECT_FALSE(webView()->IsShown()) << "the web view's raw network error stays hidden";
    // Read as one line: the label is wrapped to the window's width.
    wxString text = m_window->FindWindow("loginFailureText")->GetLabel();
    text.Replace("\n", " ");
    EXPECT_TRUE(text.StartsWith("The sign-in page could not be loaded.")) << text;
    EXPECT_NE(text.Find("check your internet connection"), wxNOT_FOUND) << text;
    EXPECT_EQ(text.Find("Could not connect"), wxNOT_FOUND) << text;

    // The services are back: Try Again brings the sign-in form, and signing in works as before.
    auto* retry = dynamic_cast<wxButton*>(m_window->FindWindow("tryAgainButton"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->GetLabel(), "Try Again");
    wxCommandEvent press(wxEVT_BUTTON, retry->GetId());
    press.SetEventObject(retry);
    retry->GetEventHandler()->ProcessEvent(press);
    ASSERT_TRUE(waitForSignInForm(m_window));
    EXPECT_FALSE(failure->IsShown());
    EXPECT_TRUE(webView()->IsShown());
    submitSignInForm(m_window);
    ASSERT_TRUE(waitFor([this] { return closed() && m_events > 0; }, 30s));
    EXPECT_EQ(exchanges(), std::vector<std::string>{"200"});
}
