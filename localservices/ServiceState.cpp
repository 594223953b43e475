/*
 * Keeps the values that can be changed while the services run, next to the starting values that
 * reset() puts back. One mutex guards the changeable members, and each getter returns a copy made
 * under it, so callers keep nothing that points into shared state. Consent records and profiles
 * are looked up by customer id, and an id without an entry gives an empty optional.
 */
#include "ServiceState.h"

#include "Pages.h"

namespace SdkManager::LocalServices {

const char* const ServiceState::defaultAgreementDate = "May 14, 2024";

// The two initial members are declared first in the class and so are set first; m_agreement can
// therefore copy m_initialAgreement.
ServiceState::ServiceState(std::string initialAgreementHtml, bool upcomingInProduction)
    : m_initialAgreement(std::move(initialAgreementHtml)), m_initialUpcoming(upcomingInProduction),
      m_agreement(m_initialAgreement), m_upcomingInProduction(upcomingInProduction) {}

std::string ServiceState::agreementHtml() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_agreement;
}

void ServiceState::setAgreementHtml(std::string html) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_agreement = std::move(html);
}

// Takes no lock itself: setAgreementHtml locks the same non-recursive mutex.
void ServiceState::setAgreementUpdated(const std::string& date) {
    setAgreementHtml(Pages::agreement(date));
}

void ServiceState::setConsentRecord(const std::string& customerId, const Json::Value& record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (record.isNull())
        m_consents.erase(customerId);
    else
        m_consents[customerId] = record;
}

std::optional<Json::Value> ServiceState::consentRecord(const std::string& customerId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_consents.find(customerId);
    if (it == m_consents.end())
        return std::nullopt;
    return it->second;
}

// Only builds the record; it takes effect once passed to setConsentRecord.
Json::Value ServiceState::revokedRecord(const std::string& customerId) {
    Json::Value record(Json::objectValue);
    record["consentTypeId"] = "GLOBAL_PRIVACY_POLICY";
    record["referenceId"] = customerId;
    record["sourceSystem"] = "CONSENT_REVOKE_BATCH";
    record["state"] = "REVOKED";
    return record;
}

// Unlike in setConsentRecord, a null value is stored, not treated as a removal.
void ServiceState::setProfile(const std::string& customerId, const Json::Value& profile) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_profiles[customerId] = profile;
}

std::optional<Json::Value> ServiceState::profile(const std::string& customerId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_profiles.find(customerId);
    if (it == m_profiles.end())
        return std::nullopt;
    return it->second;
}

void ServiceState::setUpcomingInProduction(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_upcomingInProduction = on;
}

bool ServiceState::upcomingInProduction() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_upcomingInProduction;
}

// A single lock covers all four changes, so no reader sees a half-reset state.
void ServiceState::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_agreement = m_initialAgreement;
    m_upcomingInProduction = m_initialUpcoming;
    m_consents.clear();
    m_profiles.clear();
}

} // namespace SdkManager::LocalServices
