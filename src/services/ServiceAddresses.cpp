/*
 * Builds the service addresses for one server environment, in one of two ways fixed at compile
 * time by SDKMANAGER_SERVICES_LOCAL. A local build derives them from a single root and a folder
 * per environment; otherwise they are copied from the ServiceConfig constants. The environment
 * comes from the stored location setting, and nothing is cached between calls, so an object
 * already built keeps its old addresses after the setting changes.
 */
#include "services/ServiceAddresses.h"

#include "services/ServiceAddressesConfig.h"
#include "storage/PersistedSettings.h"

#include <cstdlib>

namespace SdkManager {

namespace {

#if SDKMANAGER_SERVICES_LOCAL
// Where the local services listen unless the environment moves them (tests start them on a free port).
wxString localRoot() {
    const char* root = std::getenv("SDKMANAGER_SERVICE_ROOT");
    // An empty variable counts as unset and gives the default root.
    wxString value = root && *root ? wxString::FromUTF8(root) : wxString("http://127.0.0.1:8470");
    while (value.EndsWith("/"))
        value.RemoveLast();
    return value;
}

const char* folderOf(ServerEnvironment environment) {
    switch (environment) {
    case ServerEnvironment::Stage:
        return "stage";
    case ServerEnvironment::Test:
        return "test";
    // Production leaves the switch for the final return, which also catches a value outside the
    // enumeration. With no default label, a compiler can warn when a new environment is not
    // handled here.
    case ServerEnvironment::Production:
        break;
    }
    return "production";
}
#else
const ServiceConfig::EnvironmentAddresses& configured(ServerEnvironment environment) {
    switch (environment) {
    case ServerEnvironment::Stage:
        return ServiceConfig::kStage;
    case ServerEnvironment::Test:
        return ServiceConfig::kTest;
    case ServerEnvironment::Production:
        break;
    }
    return ServiceConfig::kProduction;
}
#endif

} // namespace

ServerEnvironment ServiceAddresses::environmentFromLocation(int location) {
    switch (location) {
    case LocationStage:
        return ServerEnvironment::Stage;
    case LocationTest:
        return ServerEnvironment::Test;
    // A stored number that matches neither Stage nor Test, such as one from a damaged setting,
    // means Production.
    default:
        return ServerEnvironment::Production;
    }
}

ServerEnvironment ServiceAddresses::currentEnvironment() {
    return environmentFromLocation(PersistedSettings::instance().getServerEnvironment());
}

ServiceAddresses ServiceAddresses::forEnvironment(ServerEnvironment environment) {
    ServiceAddresses addresses;
#if SDKMANAGER_SERVICES_LOCAL
    const wxString base = localRoot() + "/" + folderOf(environment);
    addresses.m_apiBase = base + "/api";
    addresses.m_authBase = base + "/auth";
    // Stage and Test share one preview download site.
    addresses.m_developerBase =
        localRoot() +
        (environment == ServerEnvironment::Production ? "/production/developer" : "/preview/developer");
    addresses.m_consentBase = base + "/consent";
    addresses.m_accountBase = base + "/account";
    addresses.m_ssoBase = base + "/sso";
#else
    // Must fill the same six members as the local branch: one left out would stay an empty string,
    // and requests built on it would have no host.
    const ServiceConfig::EnvironmentAddresses& values = configured(environment);
    addresses.m_apiBase = values.apiBase;
    addresses.m_authBase = values.authBase;
    addresses.m_developerBase = values.developerBase;
    addresses.m_consentBase = values.consentBase;
    addresses.m_accountBase = values.accountBase;
    addresses.m_ssoBase = values.ssoBase;
#endif
    return addresses;
}

wxString ServiceAddresses::agreementPage() {
#if SDKMANAGER_SERVICES_LOCAL
    // The folder is fixed to production rather than taken from folderOf(), so the page does not
    // change with the environment.
    return localRoot() + "/production/developer/downloads/lumora/sdks/agreement.html";
#else
    return ServiceConfig::kAgreementPage;
#endif
}

wxString ServiceAddresses::loginStyleSheet() {
#if SDKMANAGER_SERVICES_LOCAL
    return localRoot() + "/production/developer/downloads/lumora/sdk-manager-login.css";
#else
    return ServiceConfig::kLoginStyleSheet;
#endif
}

wxString ServiceAddresses::manualUpdatePage() {
#if SDKMANAGER_SERVICES_LOCAL
    return localRoot() + "/production/developer/lumora/sdk/";
#else
    return ServiceConfig::kManualUpdatePage;
#endif
}

bool ServiceAddresses::isLocalProfile() {
    // The macro is used as a value here and in allowedProtocols(), so it has to be defined as a
    // number in both kinds of build; defining it without a value would not compile.
    return SDKMANAGER_SERVICES_LOCAL != 0;
}

const char* ServiceAddresses::allowedProtocols() {
    // The local services speak plain http on the loopback; real services only ever https.
    return SDKMANAGER_SERVICES_LOCAL ? "http,https" : "https";
}

} // namespace SdkManager
