/*
 * Checks passwords and keeps the tickets, access tokens and refresh tokens handed out for them. A
 * sign-in yields a short-lived ticket, redeemTicket trades it once for a pair of tokens, and
 * refresh later makes a new access token without a password. Entries are stored per environment,
 * so a token issued for one is unknown in another. The mutex guards the three token maps; the
 * account list is only read here, without a lock.
 */
#include "TokenStore.h"

#include <sodium.h>

#include <cctype>

namespace SdkManager::LocalServices {

namespace {

constexpr std::chrono::minutes ticketLifetime(5);

// The line break keeps the two parts apart, so different pairs cannot give the same key while
// environment names hold no line break.
std::string key(const std::string& environment, const std::string& token) {
    return environment + "\n" + token;
}

bool sameText(const std::string& a, const std::string& b) {
    // Compared in constant time, as a password check should be.
    if (a.size() != b.size())
        return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

TokenStore::TokenStore(std::vector<Account> accounts, std::chrono::seconds lifetime, bool rotateRefreshTokens)
    : m_accounts(std::move(accounts)), m_lifetime(lifetime), m_rotate(rotateRefreshTokens) {}

// The id is a hash of the user name, so the same name gives the same id in every run, and names
// that differ only in case get different ids.
std::string TokenStore::customerIdFor(const std::string& user) {
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(user.data()),
                       user.size(), nullptr, 0);
    // Sets the version and variant bits of a version 4 UUID: 0xAB becomes 0x4B here, and 0xFF
    // becomes 0xBF in the next line.
    digest[6] = (digest[6] & 0x0F) | 0x40;
    digest[8] = (digest[8] & 0x3F) | 0x80;
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id.push_back('-');
        id.push_back(hex[digest[i] >> 4]);
        id.push_back(hex[digest[i] & 15]);
    }
    return id;
}

std::string TokenStore::randomToken(const char* prefix) {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    // 24 bytes are 192 bits, or 32 characters of 6 bits, plus the terminating zero. The URL-safe
    // alphabet lets a token stand in a query unescaped.
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return std::string(prefix) + text;
}

std::optional<Account> TokenStore::checkPassword(const std::string& user, const std::string& password) const {
    for (const Account& account : m_accounts) {
        if (account.user == user && sameText(account.password, password))
            return account;
    }
    return std::nullopt;
}

std::optional<Account> TokenStore::accountById(const std::string& customerId) const {
    for (const Account& account : m_accounts) {
        if (account.customerId == customerId)
            return account;
    }
    return std::nullopt;
}

std::string TokenStore::issueTicket(const std::string& environment, const Account& account) {
    std::string ticket = randomToken("ST-");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tickets[key(environment, ticket)] = {account.customerId, Clock::now() + ticketLifetime};
    return ticket;
}

// The caller must hold m_mutex; locking it here again would hang redeemTicket and refresh.
TokenStore::Grant TokenStore::grantFor(const std::string& environment, const std::string& customerId) {
    Grant grant;
    grant.accessToken = randomToken("AT-");
    grant.refreshToken = randomToken("RT-");
    grant.customerId = customerId;
    grant.expiresIn = static_cast<long>(m_lifetime.count());
    m_access[key(environment, grant.accessToken)] = {customerId, Clock::now() + m_lifetime};
    m_refresh[key(environment, grant.refreshToken)] = customerId;
    return grant;
}

std::optional<TokenStore::Grant> TokenStore::redeemTicket(const std::string& environment,
                                                          const std::string& ticket) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tickets.find(key(environment, ticket));
    if (it == m_tickets.end())
        return std::nullopt;
    // Copied because erasing destroys the entry. The ticket is removed before its age is checked,
    // so even an expired one is gone after the first try.
    TicketEntry entry = it->second;
    m_tickets.erase(it);
    if (Clock::now() >= entry.expires)
        return std::nullopt;
    return grantFor(environment, entry.customerId);
}

std::optional<TokenStore::Grant> TokenStore::refresh(const std::string& environment,
                                                     const std::string& refreshToken) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_refresh.find(key(environment, refreshToken));
    if (it == m_refresh.end())
        return std::nullopt;
    std::string customerId = it->second;
    // With rotation the old refresh token stops working here. Access tokens issued earlier stay
    // valid until they expire.
    if (m_rotate)
        m_refresh.erase(it);
    Grant grant = grantFor(environment, customerId);
    // Without rotation the refresh token that grantFor has just stored is dropped again, and the
    // caller gets back the one it sent.
    if (!m_rotate) {
        m_refresh.erase(key(environment, grant.refreshToken));
        grant.refreshToken = refreshToken;
    }
    return grant;
}

// False when the token is unknown in this environment. The refresh token issued with it is left
// alone.
bool TokenStore::revokeAccessToken(const std::string& environment, const std::string& token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_access.erase(key(environment, token)) > 0;
}

// customerId is written only for Valid. An expired entry stays in the map, so later calls still
// answer Expired and not Unknown.
TokenStore::Access TokenStore::checkAuthorization(const std::string& environment, const std::string& header,
                                                  std::string& customerId) const {
    static const std::string scheme = "bearer ";
    if (header.size() < scheme.size())
        return Access::Missing;
    for (size_t i = 0; i < scheme.size(); ++i) {
        // The scheme matches in either case, so "BEARER AT-x" works. The cast is needed because
        // tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i])
            return Access::Missing;
    }
    std::string token = header.substr(scheme.size());
    if (token.empty())
        return Access::Missing;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_access.find(key(environment, token));
    if (it == m_access.end())
        return Access::Unknown;
    if (Clock::now() >= it->second.expires)
        return Access::Expired;
    customerId = it->second.customerId;
    return Access::Valid;
}

// The entries are kept, so clients see Expired, and refresh tokens still work. Since the check
// uses >=, setting the time to now is enough.
void TokenStore::expireAccessTokens() {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto now = Clock::now();
    for (auto& entry : m_access)
        entry.second.expires = now;
}

} // namespace SdkManager::LocalServices
