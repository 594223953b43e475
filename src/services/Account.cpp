/*
 * Answers questions about the signed-in account and clears its credentials. The only state kept
 * here is the upcoming-access flag, guarded by m_mutex; tokens and sign-in entries live in
 * PersistedSettings and Credentials. Migration renews or revokes old tokens through WebRequest
 * before deleting their entries, and log-out also makes the agreement check start afresh. The
 * functions that read profile and consent answers depend on their arguments alone.
 */
#include "services/Account.h"

#include "core/Instance.h"
#include "core/UiBridge.h"
#include "services/AgreementManager.h"
#include "services/Credentials.h"
#include "services/JsonParse.h"
#include "services/ServiceAddresses.h"
#include "services/WebRequest.h"
#include "storage/PersistedSettings.h"

#include <wx/intl.h>

namespace SdkManager {

namespace {

Instance<Account>& shared() {
    static Instance<Account> holder;
    return holder;
}

} // namespace

Account& Account::instance() {
    // The object is created here because the constructor is private to the class.
    return shared().get([] { return new Account; });
}

void Account::startOverForTests() {
    shared().startOver();
}

Account::~Account() = default;

bool Account::hasUpcomingAccess() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_upcomingAccess)
            return true;
    }
    // Read after the lock is released. Outside Production the answer is true even when the flag
    // was set to false.
    return ServiceAddresses::currentEnvironment() != ServerEnvironment::Production;
}

void Account::setUpcomingAccess(bool access) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_upcomingAccess = access;
}

bool Account::hasLegacyTokens() {
    wxString accessToken;
    wxString refreshToken;
    PersistedSettings::instance().getLegacyTokens(accessToken, refreshToken);
    return !accessToken.empty() || !refreshToken.empty();
}

void Account::migrateLegacyCredentials() {
    PersistedSettings& settings = PersistedSettings::instance();
    wxString accessToken;
    wxString refreshToken;
    settings.getLegacyTokens(accessToken, refreshToken);

    // Turns false only when an entry should have gone but could not be deleted. Below, the delete
    // call stands left of && so that it runs even after an earlier failure.
    bool removed = true;
    if (!refreshToken.empty()) {
        // A start whose removal could not be written has already moved the pair to the secret store; the
        // old token is then only removed, not used again in place of the newer one.
        if (Credentials::stored(CredentialStore::RefreshToken).empty()) {
            WebRequest renewal;
            const wxScopedCharBuffer token = refreshToken.utf8_str();
            renewal.refreshAccessToken(std::string(token.data(), token.length()));
        }
        // Removed even when the renewal failed: a token the service refuses now will not work later either.
        removed = settings.deleteLegacyRefreshToken() && removed;
    }
    if (!accessToken.empty()) {
        WebRequest revocation;
        // When the revocation fails the entry stays for another attempt at the next start, and
        // this alone does not bring up the message below.
        if (revocation.revokeAccessToken(accessToken))
            removed = settings.deleteLegacyAccessToken() && removed;
    }
    settings.deleteLegacyUserName();
    // The file keeps the entries, so the next start tries again; until then the user should know.
    if (!removed)
        UiBridge::get().queueMessage(
            _("The settings file could not be written, so a sign-in token of an older version is still "
              "stored "
              "in it in clear text. It will be removed at the next start; please make room on the disk."),
            UiBridge::DialogKind::Error);
}

void Account::logout() {
    PersistedSettings::instance().clearSignInEntries();
    Credentials::erase();
    // Without this, a check within ten minutes of the last fetch would return before it compared
    // any fingerprint.
    AgreementManager::instance().resetCheckTime();
}

bool Account::userNameFromProfile(const std::string& body, std::string& userName) {
    Json::Value profile;
    // The object test must precede the lookups by name, which are not valid on an array or a plain
    // value. On failure userName is left untouched.
    if (!parseJson(body, profile) || !profile.isObject())
        return false;
    const bool hasFirst = profile["firstName"].isString();
    const bool hasLast = profile["lastName"].isString();
    if (!hasFirst && !hasLast) {
        userName = jsonString(profile, "primaryEmailAddress");
        return true;
    }
    // The caller may pass in an old name, and with only a last name the text below would be
    // appended to it.
    userName.clear();
    if (hasFirst)
        userName = profile["firstName"].asString() + " ";
    if (hasLast)
        userName += profile["lastName"].asString();
    return true;
}

// Thus 403 and 404 are definite, while 429 and 503 are not.
bool Account::isDefiniteAnswer(long httpStatus) {
    return httpStatus != 0 && httpStatus != 408 && httpStatus != 429 && httpStatus < 500;
}

bool Account::isConsentRevokedAnswer(long httpStatus, const std::string& body,
                                     const std::string& customerId) {
    // 404 is singled out first because it is a definite answer and would otherwise count as a
    // refusal below. So 404 and 503 give false here, and 403 gives true in the next test.
    if (httpStatus == 404 || !isDefiniteAnswer(httpStatus))
        return false;
    if (httpStatus < 200 || httpStatus > 299)
        return true;
    Json::Value consent;
    // Other successes, such as 204, and bodies that cannot be read carry no record and so prove no
    // revocation.
    if (httpStatus != 200 || !parseJson(body, consent) || !consent.isObject())
        return false;
    // All four fields must match; a batch record with another customer's referenceId is ignored.
    return jsonString(consent, "sourceSystem") == "CONSENT_REVOKE_BATCH" &&
           jsonString(consent, "state") == "REVOKED" &&
           jsonString(consent, "consentTypeId") == "GLOBAL_PRIVACY_POLICY" &&
           jsonString(consent, "referenceId") == customerId;
}

} // namespace SdkManager
