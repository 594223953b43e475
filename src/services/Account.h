#pragma once

#include <mutex>
#include <string>

namespace SdkManager {

// The signed-in account: whether it may see upcoming devices, the rules that read its profile and consent
// answers, the move of credentials an older build left in the configuration file, and log-out.
class Account {
public:
    static Account& instance();
    // Tests only: the next instance() is a new object, as in a new process (see core/Instance.h).
    static void startOverForTests();
    virtual ~Account();

    // True once the device catalogue listed an upcoming device for this account, and always in the Stage and
    // Test environments (read from the settings at every call).
    bool hasUpcomingAccess();
    void setUpcomingAccess(bool access);

    // Whether the configuration file still holds a token of an older build (no network, no secret store).
    static bool hasLegacyTokens();
    // Moves an older build's tokens out of the configuration file: the refresh token is renewed into the
    // secret store and its entry removed whatever the outcome; the access token is revoked at the service and
    // its entry removed only when that worked; the user-name entry is removed. Runs at start-up, on a worker:
    // it waits on the network.
    static void migrateLegacyCredentials();

    // Forgets the sign-in of the current environment: its stored credentials and the accepted agreement, so
    // the next sign-in is asked to accept it again. Other environments keep theirs. The caller then quits.
    static void logout();

    // The display name of a customer profile: "first last", "first " or "last", else the e-mail address.
    // False when the body is not a JSON object (the caller then keeps the name it has).
    static bool userNameFromProfile(const std::string& body, std::string& userName);

    // Whether a consent answer means the privacy consent of this customer was revoked. A successful answer
    // counts only when it is the revocation batch record of this very customer; 404 means no consent record,
    // which is not a revocation. An answer that says nothing about the consent (no answer at all, a server
    // failure, a timeout or throttling status) is not a revocation either: the user works offline with the
    // credentials on record. Every other refusal (401 after a refused renewal, 403, ...) counts as revoked.
    static bool isConsentRevokedAnswer(long httpStatus, const std::string& body,
                                       const std::string& customerId);
    // False for the statuses that tell nothing about the request itself: 0 (no answer), 408, 429 and 5xx.
    static bool isDefiniteAnswer(long httpStatus);

private:
    Account() = default;

    std::mutex m_mutex;
    bool m_upcomingAccess = false;
};

} // namespace SdkManager
