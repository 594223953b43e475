/*
 * Guards that a request handler runs before its own work. Each returns true and leaves the
 * exchange unanswered when the request passes, or sends the error itself and returns false, so a
 * caller must return at once on false and not answer again.
 */
#include "BearerCheck.h"

#include "Exchange.h"
#include "ServiceContext.h"
#include "TokenStore.h"

namespace SdkManager::LocalServices {

bool BearerCheck::authorise(TokenStore& tokens, Exchange& exchange, const std::string& environment,
                            std::string& customerId) {
    TokenStore::Access access =
        tokens.checkAuthorization(environment, exchange.header("Authorization"), customerId);
    if (access == TokenStore::Access::Valid)
        return true;
    std::string description;
    switch (access) {
    case TokenStore::Access::Missing:
        description = "A bearer token is required.";
        break;
    case TokenStore::Access::Unknown:
        description = "The access token is not known.";
        break;
    case TokenStore::Access::Expired:
        description = "The access token has expired.";
        break;
    // Already returned above; the case only completes the switch.
    case TokenStore::Access::Valid:
        break;
    }
    // Set before sendError, because that call answers the request.
    exchange.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    exchange.sendError(401, "invalid_token", description);
    return false;
}

bool BearerCheck::acceptsJson(Exchange& exchange) {
    std::string accept = exchange.header("Accept");
    if (accept.find("application/json") != std::string::npos)
        return true;
    exchange.sendError(406, "not_acceptable", "This resource is only served as application/json.");
    return false;
}

bool BearerCheck::hasClientId(Exchange& exchange) {
    if (exchange.header("x-tarvex-client-id") == ServiceContext::clientId)
        return true;
    exchange.sendError(400, "invalid_client", "The header x-tarvex-client-id is missing or wrong.");
    return false;
}

} // namespace SdkManager::LocalServices
