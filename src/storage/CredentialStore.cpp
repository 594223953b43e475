/*
 * Maps each credential and server environment to a service name and loads, saves or deletes the
 * secret stored under it. The environment is read from the settings on each call, so changing it
 * switches to another set of entries. Failures of the store are not reported to the caller.
 */
#include "storage/CredentialStore.h"

#include "storage/PersistedSettings.h"
#include "storage/SecretStore.h"

namespace SdkManager {

namespace {

const char* const ServicePrefix = "Tarvex.Lumora.SdkManager.";

wxString currentServiceName(CredentialStore::Credential credential) {
    return CredentialStore::serviceName(credential, PersistedSettings::instance().getServerEnvironment());
}

} // namespace

wxString CredentialStore::serviceName(Credential credential, int environment) {
    static const char* const production[] = {"accessToken", "refreshToken", "customerId", "userName"};
    static const char* const stage[] = {"stageAccessToken", "stageRefreshToken", "stageCustomerId",
                                        "stageUserName"};
    static const char* const test[] = {"testAccessToken", "testRefreshToken", "testCustomerId",
                                       "testUserName"};
    // Any value other than stage or test falls back to the production names.
    const char* const* names = environment == LocationStage  ? stage
                               : environment == LocationTest ? test
                                                             : production;
    // The credential is the array index, so the three lists must keep the order of the enum:
    // RefreshToken is 1, which in stage gives the prefix plus "stageRefreshToken".
    return wxString(ServicePrefix) + names[credential];
}

wxString CredentialStore::load(Credential credential) {
    const wxString service = currentServiceName(credential);
    SecretStore store = SecretStore::GetDefault();
    if (!store.IsOk())
        return wxString();
    wxString user;
    wxString secret;
    // A missing entry and an unreadable one look the same to the caller: empty text.
    if (!store.Load(service, user, secret))
        return wxString();
    return secret;
}

void CredentialStore::save(Credential credential, const wxString& value) {
    const wxString service = currentServiceName(credential);
    SecretStore store = SecretStore::GetDefault();
    if (store.IsOk())
        store.Save(service, wxString(), value);
}

void CredentialStore::clear() {
    // Read once, so that all deletions concern the same environment even if the setting changes
    // meanwhile.
    const int environment = PersistedSettings::instance().getServerEnvironment();
    SecretStore store = SecretStore::GetDefault();
    if (!store.IsOk())
        return;
    for (Credential credential : All)
        store.Delete(serviceName(credential, environment));
}

} // namespace SdkManager
