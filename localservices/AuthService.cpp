/*
 * Answers the account side of the local services: token grants, token revocation, customer
 * profiles and consent records. handle() picks a handler by the path and then checks the method,
 * so a known address with the wrong method gets a method error, while an unknown address is handed
 * back as false. The two token handlers read a URL-encoded form through readForm(); the profile
 * and consent handlers check the bearer token first and then compare its customer with the one in
 * the path. Tokens and accounts come from m_context.tokens, stored profiles and consent records
 * from m_context.state.
 */
#include "AuthService.h"

#include "BearerCheck.h"
#include "Exchange.h"
#include "ServiceState.h"
#include "TokenStore.h"

#include <cctype>

namespace SdkManager::LocalServices {

namespace {

// A consent id is the customer id followed by this suffix: "42-GLOBAL_PRIVACY_POLICY" belongs to
// customer "42".
const std::string consentSuffix = "-GLOBAL_PRIVACY_POLICY";

// The path of an absolute URL ("http://host:port/a/b?q" gives "/a/b"), or nothing when it is not one.
std::optional<std::string> urlPath(const std::string& url) {
    size_t scheme = url.find("://");
    // Position 0 would mean an empty scheme, as in "://host/a".
    if (scheme == std::string::npos || scheme == 0)
        return std::nullopt;
    size_t slash = url.find('/', scheme + 3);
    if (slash == std::string::npos)
        return std::string("/");
    // Without a query or fragment the search gives npos, and npos minus slash is still at least
    // the length left, so substr runs to the end.
    return url.substr(slash, url.find_first_of("?#", slash) - slash);
}

std::string capitalised(std::string word) {
    if (!word.empty())
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

// The default profile: the default account is "Dana Developer"; others are named after their address,
// "jane.doe@example.com" giving "Jane Doe".
Json::Value defaultProfile(const std::string& customerId, const std::string& user) {
    Json::Value profile(Json::objectValue);
    profile["customerId"] = customerId;
    profile["primaryEmailAddress"] = user;
    std::string local = user.substr(0, user.find('@'));
    if (user == "developer@example.com") {
        profile["firstName"] = "Dana";
        profile["lastName"] = "Developer";
    } else {
        // Only the first dot splits the name: "a.b.c" gives "A" and "B.c", and "sam" gives "Sam
        // Tester".
        size_t dot = local.find('.');
        profile["firstName"] = capitalised(local.substr(0, dot));
        profile["lastName"] = dot == std::string::npos ? "Tester" : capitalised(local.substr(dot + 1));
    }
    return profile;
}

} // namespace

// True means the address was recognised and given to a handler or refused for its method; false
// means no answer was sent from here.
bool AuthService::handle(Exchange& exchange) {
    const std::string environment = exchange.segment(0);
    if (!ServiceContext::isEnvironment(environment))
        return false;
    const std::string service = exchange.segment(1);
    if (service == "auth" && exchange.matches({"*", "auth", "oauth", "*", "token"})) {
        const std::string grant = exchange.segment(3);
        // Another grant name in the path counts as an unknown address, so this test comes before
        // the one on the method.
        if (grant != "service_ticket" && grant != "refresh_token")
            return false;
        if (exchange.method() != "POST")
            exchange.methodNotAllowed("POST");
        else
            onToken(exchange, environment, grant);
        return true;
    }
    if (service == "auth" && exchange.matches({"*", "auth", "api", "oauth", "revoke"})) {
        if (exchange.method() != "POST")
            exchange.methodNotAllowed("POST");
        else
            onRevoke(exchange, environment);
        return true;
    }
    if (exchange.matches({"*", "account", "accountProcessServices", "customerAccounts", "*"})) {
        if (!exchange.isRead())
            exchange.methodNotAllowed("GET");
        else
            onProfile(exchange, environment, exchange.segment(4));
        return true;
    }
    if (exchange.matches({"*", "consent", "consentBusinessServices", "consents", "*"})) {
        if (!exchange.isRead())
            exchange.methodNotAllowed("GET");
        else
            onConsent(exchange, environment, exchange.segment(4));
        return true;
    }
    return false;
}

// On false the error has already been sent and form is untouched, so callers only have to return.
bool AuthService::readForm(Exchange& exchange, UrlCoding::Params& form) {
    // Searching instead of comparing lets parameters such as "; charset=UTF-8" follow the type.
    if (exchange.header("Content-Type").find("application/x-www-form-urlencoded") == std::string::npos) {
        exchange.sendError(415, "invalid_request", "The body must be application/x-www-form-urlencoded.");
        return false;
    }
    auto parsed = UrlCoding::parseForm(exchange.request().body);
    if (!parsed) {
        exchange.sendError(400, "invalid_request", "The form body is not correctly encoded.");
        return false;
    }
    form = std::move(*parsed);
    return true;
}

void AuthService::onToken(Exchange& exchange, const std::string& environment, const std::string& grant) {
    UrlCoding::Params form;
    if (!readForm(exchange, form))
        return;
    // The grant is named in both the path and the body, and the two must agree.
    if (UrlCoding::first(form, "grant_type") != grant) {
        exchange.sendError(400, "unsupported_grant_type",
                           "grant_type must be " + grant + " at this address.");
        return;
    }
    if (UrlCoding::first(form, "client_id") != ServiceContext::clientId) {
        exchange.sendError(401, "invalid_client", "Unknown client_id.");
        return;
    }
    std::optional<TokenStore::Grant> granted;
    if (grant == "service_ticket") {
        const std::string ticket = UrlCoding::first(form, "service_ticket");
        // Only the path is kept for the comparison below; a service_url that is empty or relative
        // gives nothing and is refused with the missing ticket.
        const auto servicePath = urlPath(UrlCoding::first(form, "service_url"));
        if (ticket.empty() || !servicePath) {
            exchange.sendError(400, "invalid_request", "service_ticket and service_url are required.");
            return;
        }
        // A ticket is only good for the page that issued it, as with any single-sign-on service.
        if (*servicePath != "/" + environment + "/sso/sso/embed") {
            exchange.sendError(400, "invalid_request",
                               "service_url is not the sign-in page of this environment.");
            return;
        }
        granted = m_context.tokens.redeemTicket(environment, ticket);
    } else {
        const std::string refreshToken = UrlCoding::first(form, "refresh_token");
        if (refreshToken.empty()) {
            exchange.sendError(400, "invalid_request", "refresh_token is required.");
            return;
        }
        granted = m_context.tokens.refresh(environment, refreshToken);
    }
    // Both kinds of grant end here, with one answer whatever the reason for the refusal.
    if (!granted) {
        exchange.sendError(400, "invalid_grant", "The grant is unknown, used or expired.");
        return;
    }
    Json::Value answer(Json::objectValue);
    answer["access_token"] = granted->accessToken;
    answer["refresh_token"] = granted->refreshToken;
    answer["customerId"] = granted->customerId;
    answer["token_type"] = "Bearer";
    // Json::Value can be built from several integer types; the cast names one, whatever type
    // expiresIn has.
    answer["expires_in"] = static_cast<Json::Int64>(granted->expiresIn);
    // Keeps HTTP caches from storing an answer that carries tokens.
    exchange.setHeader("Cache-Control", "no-store");
    exchange.sendJson(200, answer);
}

void AuthService::onRevoke(Exchange& exchange, const std::string& environment) {
    UrlCoding::Params form;
    if (!readForm(exchange, form))
        return;
    const std::string token = UrlCoding::first(form, "access_token");
    // The empty test comes first, so the store is never asked to revoke an empty token.
    if (token.empty() || !m_context.tokens.revokeAccessToken(environment, token)) {
        exchange.sendError(400, "invalid_token", "The token is not known.");
        return;
    }
    exchange.sendEmpty(204);
}

void AuthService::onProfile(Exchange& exchange, const std::string& environment,
                            const std::string& customerId) {
    std::string tokenCustomer;
    if (!BearerCheck::authorise(m_context.tokens, exchange, environment, tokenCustomer) ||
        !BearerCheck::hasClientId(exchange))
        return;
    if (tokenCustomer != customerId) {
        exchange.sendError(403, "forbidden", "The token belongs to another customer.");
        return;
    }
    if (auto profile = m_context.state.profile(customerId)) {
        exchange.sendJson(200, *profile);
        return;
    }
    // With no stored profile, one is made up for this answer and not saved here. An unknown
    // account passes an empty address, which gives an empty first name and "Tester" as the last.
    auto account = m_context.tokens.accountById(customerId);
    exchange.sendJson(200, defaultProfile(customerId, account ? account->user : std::string()));
}

void AuthService::onConsent(Exchange& exchange, const std::string& environment,
                            const std::string& consentId) {
    std::string tokenCustomer;
    if (!BearerCheck::authorise(m_context.tokens, exchange, environment, tokenCustomer) ||
        !BearerCheck::acceptsJson(exchange) || !BearerCheck::hasClientId(exchange))
        return;
    // The length test must come first: it keeps the unsigned subtraction from wrapping on a short
    // id. Its "<=" also refuses the bare suffix, which would name an empty customer.
    if (consentId.size() <= consentSuffix.size() ||
        consentId.compare(consentId.size() - consentSuffix.size(), consentSuffix.size(), consentSuffix) !=
            0) {
        exchange.notFound();
        return;
    }
    const std::string customerId = consentId.substr(0, consentId.size() - consentSuffix.size());
    // Compared after the suffix check, so a malformed id is answered as not found and only a
    // well-formed one as forbidden.
    if (customerId != tokenCustomer) {
        exchange.sendError(403, "forbidden", "The token belongs to another customer.");
        return;
    }
    // Most customers never changed their consent: the service has no record of them.
    if (auto record = m_context.state.consentRecord(customerId)) {
        exchange.sendJson(200, *record);
        return;
    }
    exchange.sendError(404, "not_found", "No consent record for this customer.");
}

} // namespace SdkManager::LocalServices
