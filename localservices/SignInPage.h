#pragma once

#include "ServiceContext.h"

namespace SdkManager::LocalServices {

class Exchange;

// The single-sign-on page of each environment E, R/E/sso/sso/embed. GET shows a sign-in form that posts
// "username" and "password" back to the same address; a valid pair answers 303 with a Location whose query
// carries "ticket=<single-use ticket>" (the page address itself, so the ticket's service URL is the page
// without its query). A wrong pair shows the form again with 401.
class SignInPage {
public:
    explicit SignInPage(ServiceContext& context) : m_context(context) {}

    bool handle(Exchange& exchange);

private:
    void onShow(Exchange& exchange, const std::string& environment);
    void onSubmit(Exchange& exchange, const std::string& environment);
    // The style sheet the page may link: only our own, whatever the query names.
    std::string styleSheetFor(Exchange& exchange) const;
    std::string formAction(Exchange& exchange) const;

    ServiceContext& m_context;
};

} // namespace SdkManager::LocalServices
