#pragma once

#include "ServiceContext.h"
#include "UrlCoding.h"

namespace SdkManager::LocalServices {

class Exchange;

// The token endpoint (service-ticket and refresh-token grants), token revocation, the customer profile
// and the privacy consent record, for each environment E:
//   POST R/E/auth/oauth/service_ticket/token, POST R/E/auth/oauth/refresh_token/token,
//   POST R/E/auth/api/oauth/revoke, GET R/E/account/accountProcessServices/customerAccounts/<id>,
//   GET R/E/consent/consentBusinessServices/consents/<id>-GLOBAL_PRIVACY_POLICY
class AuthService {
public:
    explicit AuthService(ServiceContext& context) : m_context(context) {}

    // False when the path is not one of these endpoints.
    bool handle(Exchange& exchange);

private:
    void onToken(Exchange& exchange, const std::string& environment, const std::string& grant);
    void onRevoke(Exchange& exchange, const std::string& environment);
    void onProfile(Exchange& exchange, const std::string& environment, const std::string& customerId);
    void onConsent(Exchange& exchange, const std::string& environment, const std::string& consentId);

    // The form body of a POST; nothing (and the exchange answered) when it is not a form.
    static bool readForm(Exchange& exchange, UrlCoding::Params& form);

    ServiceContext& m_context;
};

} // namespace SdkManager::LocalServices
