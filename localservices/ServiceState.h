#pragma once

#include <json/json.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace SdkManager::LocalServices {

// What the tests may change while the services run: the agreement page, consent records, profiles and
// whether Production lists upcoming devices. `reset` brings back the state the server started with.
class ServiceState {
public:
    ServiceState(std::string initialAgreementHtml, bool upcomingInProduction);

    static const char* const defaultAgreementDate;

    std::string agreementHtml() const;
    void setAgreementHtml(std::string html);
    // Replaces the whole page by the standard one whose line reads `<p class="disclaimer">Updated
    // <date></p>`.
    void setAgreementUpdated(const std::string& date);

    // A null record removes it, so the consent service answers 404 again.
    void setConsentRecord(const std::string& customerId, const Json::Value& record);
    std::optional<Json::Value> consentRecord(const std::string& customerId) const;
    static Json::Value revokedRecord(const std::string& customerId);

    void setProfile(const std::string& customerId, const Json::Value& profile);
    std::optional<Json::Value> profile(const std::string& customerId) const;

    void setUpcomingInProduction(bool on);
    bool upcomingInProduction() const;

    void reset();

private:
    const std::string m_initialAgreement;
    const bool m_initialUpcoming;

    mutable std::mutex m_mutex;
    std::string m_agreement;
    bool m_upcomingInProduction;
    std::map<std::string, Json::Value> m_consents;
    std::map<std::string, Json::Value> m_profiles;
};

} // namespace SdkManager::LocalServices
