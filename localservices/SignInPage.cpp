/*
 * Serves the sign-in form and turns a correct user name and password into a ticket. A read request
 * shows the form, whose action keeps the query; the POST checks the pair with the token store and
 * redirects to the same page with the ticket in the query. That second read then shows the
 * signed-in page.
 */
#include "SignInPage.h"

#include "Exchange.h"
#include "Pages.h"
#include "TokenStore.h"

namespace SdkManager::LocalServices {

namespace {

const char* const htmlType = "text/html; charset=utf-8";
const char* const styleSheetPath = "/production/developer/downloads/lumora/sdk-manager-login.css";
const char* const expectedClient = "LumoraSdkManager";

} // namespace

// False means that the path is not this page and nothing was sent; every other case is answered
// here, a wrong method included.
bool SignInPage::handle(Exchange& exchange) {
    const std::string environment = exchange.segment(0);
    if (!ServiceContext::isEnvironment(environment) || !exchange.matches({"*", "sso", "sso", "embed"}))
        return false;
    if (exchange.isRead())
        onShow(exchange, environment);
    else if (exchange.method() == "POST")
        onSubmit(exchange, environment);
    else
        exchange.methodNotAllowed("GET, HEAD, POST");
    return true;
}

// Without a "://" or a path the result is empty. The path must match exactly, so a query after the
// file name also gives an empty result.
std::string SignInPage::styleSheetFor(Exchange& exchange) const {
    const std::string css = exchange.queryValue("cssUrl");
    size_t scheme = css.find("://");
    if (scheme == std::string::npos)
        return std::string();
    size_t slash = css.find('/', scheme + 3);
    std::string host =
        css.substr(scheme + 3, slash == std::string::npos ? std::string::npos : slash - scheme - 3);
    std::string path = slash == std::string::npos ? std::string() : css.substr(slash);
    host = host.substr(0, host.rfind(':'));
    bool local = host == "127.0.0.1" || host == "localhost";
    return local && path == styleSheetPath ? css : std::string();
}

// Keeping the query lets a failed POST still find cssUrl when the form is shown again.
std::string SignInPage::formAction(Exchange& exchange) const {
    return exchange.rawQuery().empty() ? exchange.rawPath() : exchange.rawPath() + "?" + exchange.rawQuery();
}

void SignInPage::onShow(Exchange& exchange, const std::string& environment) {
    // Must come before the client check: the redirect from onSubmit carries only the ticket and
    // would otherwise get the 400. The ticket is not redeemed here, so it stays usable.
    if (exchange.query().count("ticket")) {
        exchange.sendText(200, htmlType, Pages::signedIn());
        return;
    }
    if (exchange.queryValue("clientId") != expectedClient) {
        exchange.sendText(
            400, htmlType,
            Pages::message("Unknown application", "This sign-in page does not know the client."));
        return;
    }
    exchange.setHeader("Cache-Control", "no-store");
    exchange.sendText(200, htmlType,
                      Pages::signInForm(environment, formAction(exchange), styleSheetFor(exchange), "", ""));
}

void SignInPage::onSubmit(Exchange& exchange, const std::string& environment) {
    auto form = UrlCoding::parseForm(exchange.request().body);
    // A substring search, so that a header with "; charset=utf-8" at its end is accepted too.
    if (!form ||
        exchange.header("Content-Type").find("application/x-www-form-urlencoded") == std::string::npos) {
        exchange.sendText(400, htmlType,
                          Pages::message("Bad request", "The sign-in form was not sent as a form."));
        return;
    }
    const std::string user = UrlCoding::first(*form, "username");
    const std::string password = UrlCoding::first(*form, "password");
    auto account = m_context.tokens.checkPassword(user, password);
    if (!account) {
        exchange.setHeader("Cache-Control", "no-store");
        exchange.sendText(401, htmlType,
                          Pages::signInForm(environment, formAction(exchange), styleSheetFor(exchange), user,
                                            "The email or password is incorrect."));
        return;
    }
    const std::string ticket = m_context.tokens.issueTicket(environment, *account);
    // 303 makes the browser fetch the target with GET, so the form is not posted a second time.
    exchange.redirect(303, m_context.root + "/" + environment +
                               "/sso/sso/embed?ticket=" + UrlCoding::encodeComponent(ticket));
}

} // namespace SdkManager::LocalServices
