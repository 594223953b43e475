/*
 * Builds the HTML pages and the sign-in style sheet as plain strings, with no state kept between
 * calls. The HTML builders put their own markup together and pass it to page(), which adds the
 * document frame and the title. Escaping is split: page() escapes the title only, so each builder
 * has to escape the values it puts into the head or body before handing them over.
 */
#include "Pages.h"

#include "UrlCoding.h"

namespace SdkManager::LocalServices {

namespace {

// Takes the title as raw text but `head` and `body` as finished markup, which go in unchanged. A
// title escaped by the caller would be escaped twice and show its entities to the reader. A
// non-empty `head` should end with a newline to keep the closing tag on its own line.
std::string page(const std::string& title, const std::string& head, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           UrlCoding::htmlEscape(title) + "</title>\n" + head + "</head>\n<body>\n" + body +
           "</body>\n</html>\n";
}

} // namespace

std::string Pages::signInForm(const std::string& environment, const std::string& action,
                              const std::string& styleSheet, const std::string& user,
                              const std::string& error) {
    std::string head;
    // With no style sheet the link is left out altogether, because an empty href would point back
    // at the page itself.
    if (!styleSheet.empty())
        head = "<link rel=\"stylesheet\" href=\"" + UrlCoding::htmlEscape(styleSheet) + "\">\n";
    std::string body =
        "<main class=\"sign-in\">\n<h1>Sign in</h1>\n<p class=\"subtitle\">Tarvex developer account (" +
        UrlCoding::htmlEscape(environment) + ")</p>\n";
    // The paragraph exists only after a failed attempt, so its id also tells a client whether an
    // error is shown.
    if (!error.empty())
        body += "<p class=\"error\" id=\"error\">" + UrlCoding::htmlEscape(error) + "</p>\n";
    // The action may carry a query. Its "&" is written as an entity and turned back by the
    // browser, so the form posts to the same target. The user name is filled in again after an
    // error, the password is not. The field names are what the browser sends as form keys, so they
    // must match what the receiver of the post reads.
    body += "<form id=\"login-form\" method=\"post\" action=\"" + UrlCoding::htmlEscape(action) +
            "\">\n"
            "<label for=\"username\">Email</label>\n"
            "<input type=\"email\" id=\"username\" name=\"username\" autocomplete=\"username\" value=\"" +
            UrlCoding::htmlEscape(user) +
            "\" required>\n"
            "<label for=\"password\">Password</label>\n"
            "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"current-password\" "
            "required>\n"
            "<button type=\"submit\" id=\"login-btn-signin\">Sign In</button>\n"
            "</form>\n</main>\n";
    return page("Sign In", head, body);
}

std::string Pages::signedIn() {
    return page("Signed in", "",
                "<main class=\"sign-in\">\n<h1>You are signed in</h1>\n"
                "<p>You can close this window.</p>\n</main>\n");
}

// The title goes to page() raw and is escaped here a second time only for the heading, which is a
// separate copy of the text.
std::string Pages::message(const std::string& title, const std::string& text) {
    return page(title, "",
                "<main>\n<h1>" + UrlCoding::htmlEscape(title) + "</h1>\n<p>" + UrlCoding::htmlEscape(text) +
                    "</p>\n</main>\n");
}

// Only the date varies; the rest is fixed text.
std::string Pages::agreement(const std::string& date) {
    return page(
        "Lumora SDK License Agreement", "",
        "<h1>Lumora Software Development Kit License Agreement</h1>\n"
        "<p class=\"disclaimer\">Updated " +
            UrlCoding::htmlEscape(date) +
            "</p>\n"
            "<p>This agreement is between you and Tarvex. By downloading or using the Lumora SDK you accept "
            "its terms.</p>\n"
            "<h2>1. License</h2>\n"
            "<p>Tarvex grants you a limited, non-exclusive license to use the SDK to develop applications "
            "for Lumora devices.</p>\n"
            "<h2>2. Restrictions</h2>\n"
            "<p>You may not redistribute the SDK or use it to build software for other platforms.</p>\n"
            "<h2>3. No warranty</h2>\n"
            "<p>The SDK is provided \"as is\", without warranty of any kind.</p>\n");
}

// The selectors follow the class names that signInForm() and signedIn() write: "sign-in" on the
// main element, "subtitle" and "error" inside it. Renaming a class in one place leaves that part
// of the page unstyled.
std::string Pages::loginStyleSheet() {
    return "/* Style of the embedded sign-in page of the Lumora SDK Manager. */\n"
           "body { font-family: sans-serif; margin: 0; background: #f4f5f7; color: #1d1f23; }\n"
           ".sign-in { max-width: 360px; margin: 32px auto; padding: 24px; background: #fff; border-radius: "
           "6px; }\n"
           ".sign-in h1 { font-size: 22px; margin: 0 0 4px; }\n"
           ".sign-in .subtitle { color: #5c6370; margin: 0 0 16px; }\n"
           ".sign-in label { display: block; margin: 12px 0 4px; font-weight: bold; }\n"
           ".sign-in input { width: 100%; box-sizing: border-box; padding: 8px; }\n"
           ".sign-in button { margin-top: 18px; width: 100%; padding: 10px; background: #0a64c8; color: #fff;"
           " border: 0; border-radius: 4px; }\n"
           ".sign-in .error { color: #b00020; }\n";
}

std::string Pages::manualUpdate(const std::string& version, const std::string& archiveHref) {
    return page("Lumora SDK Manager", "",
                "<h1>Lumora SDK Manager</h1>\n<p>The newest build is " + UrlCoding::htmlEscape(version) +
                    ".</p>\n<p><a id=\"download-linux\" href=\"" + UrlCoding::htmlEscape(archiveHref) +
                    "\">Download for Linux</a></p>\n");
}

std::string Pages::index(const std::string& root) {
    std::string body =
        "<h1>Lumora local services</h1>\n<p>Stand-in for the maker's web services, for tests and "
        "offline use.</p>\n<ul>\n";
    // The names are fixed literals without special characters, so they go into the link text
    // unescaped; the address is escaped because it contains the root.
    for (const char* environment : {"production", "stage", "test"}) {
        std::string sso = root + "/" + environment + "/sso/sso/embed?clientId=LumoraSdkManager";
        body +=
            "<li><a href=\"" + UrlCoding::htmlEscape(sso) + "\">" + environment + " sign-in page</a></li>\n";
    }
    // The agreement and the SDK list are linked for production only, while the sign-in page is
    // linked for each of the three environments.
    std::string agreement = root + "/production/developer/downloads/lumora/sdks/agreement.html";
    std::string sdks = root + "/production/developer/downloads/lumora/sdks/sdks.json";
    body += "<li><a href=\"" + UrlCoding::htmlEscape(agreement) + "\">license agreement</a></li>\n";
    body += "<li><a href=\"" + UrlCoding::htmlEscape(sdks) + "\">SDK list</a></li>\n</ul>\n";
    return page("Lumora local services", "", body);
}

} // namespace SdkManager::LocalServices
