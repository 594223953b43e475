#pragma once

#include <string>

namespace SdkManager::LocalServices {

class Exchange;
class TokenStore;

// Checks the bearer token of a request for an environment. A missing, unknown or expired token is
// answered with 401 and a "WWW-Authenticate" header, which makes the client renew its token.
class BearerCheck {
public:
    static bool authorise(TokenStore& tokens, Exchange& exchange, const std::string& environment,
                          std::string& customerId);
    // A header the request must carry: "Accept" must list application/json (406 otherwise).
    static bool acceptsJson(Exchange& exchange);
    // "x-tarvex-client-id" must carry the program's client identifier (400 otherwise).
    static bool hasClientId(Exchange& exchange);
};

} // namespace SdkManager::LocalServices
