#pragma once

#include <string>

namespace SdkManager::LocalServices {

// The HTML and CSS documents of the services: the single-sign-on page, the agreement, the manual update
// page and an index for people who open the root in a browser. Every inserted value is HTML-escaped.
class Pages {
public:
    // `action` is the raw request target the form posts back to; `styleSheet` may be empty.
    static std::string signInForm(const std::string& environment, const std::string& action,
                                  const std::string& styleSheet, const std::string& user,
                                  const std::string& error);
    static std::string signedIn();
    static std::string message(const std::string& title, const std::string& text);
    static std::string agreement(const std::string& date);
    static std::string loginStyleSheet();
    static std::string manualUpdate(const std::string& version, const std::string& archiveHref);
    static std::string index(const std::string& root);
};

} // namespace SdkManager::LocalServices
