#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace SdkManager::LocalServices {

struct Account {
    std::string user;
    std::string password;
    std::string customerId;
};

// Sign-in state of the three environments: accounts, single-use service tickets, access tokens with an
// expiry and refresh tokens. Each environment has its own tokens, as the real services do, so a token
// of one environment is refused by another.
class TokenStore {
public:
    using Clock = std::chrono::steady_clock;

    struct Grant {
        std::string accessToken;
        std::string refreshToken;
        std::string customerId;
        long expiresIn = 0;
    };

    enum class Access { Valid, Missing, Unknown, Expired };

    TokenStore(std::vector<Account> accounts, std::chrono::seconds lifetime, bool rotateRefreshTokens);

    // Customer id of an account: stable for a user name, shaped like the maker's ids.
    static std::string customerIdFor(const std::string& user);

    std::optional<Account> checkPassword(const std::string& user, const std::string& password) const;
    std::optional<Account> accountById(const std::string& customerId) const;

    std::string issueTicket(const std::string& environment, const Account& account);
    // A ticket is good for one exchange in the environment that issued it, within five minutes.
    std::optional<Grant> redeemTicket(const std::string& environment, const std::string& ticket);
    std::optional<Grant> refresh(const std::string& environment, const std::string& refreshToken);
    // True when the token was known (it is then revoked).
    bool revokeAccessToken(const std::string& environment, const std::string& token);

    // Checks an "Authorization" header value ("Bearer <token>").
    Access checkAuthorization(const std::string& environment, const std::string& header,
                              std::string& customerId) const;

    void expireAccessTokens();

private:
    struct AccessEntry {
        std::string customerId;
        Clock::time_point expires;
    };
    struct TicketEntry {
        std::string customerId;
        Clock::time_point expires;
    };

    Grant grantFor(const std::string& environment, const std::string& customerId);
    static std::string randomToken(const char* prefix);

    const std::vector<Account> m_accounts;
    const std::chrono::seconds m_lifetime;
    const bool m_rotate;

    mutable std::mutex m_mutex;
    // Keyed by environment + "\n" + token.
    std::map<std::string, TicketEntry> m_tickets;
    std::map<std::string, AccessEntry> m_access;
    std::map<std::string, std::string> m_refresh; // -> customer id
};

} // namespace SdkManager::LocalServices
