#pragma once

#include <wx/string.h>

namespace SdkManager {

// The four credentials of each server environment in the desktop secret store, one entry each under its
// own service name ("Tarvex.Lumora.SdkManager.accessToken", "...stageAccessToken", ...). Every call reads the
// server environment from the settings and reaches the store through a fresh SecretStore, so it is safe
// from any thread. With no usable store nothing is kept and everything reads as empty: credentials are never
// written anywhere else.
class CredentialStore {
public:
    enum Credential { AccessToken, RefreshToken, CustomerId, UserName };
    static constexpr Credential All[] = {AccessToken, RefreshToken, CustomerId, UserName};

    // Of the current server environment; empty when absent or when there is no usable store.
    static wxString load(Credential credential);
    // An empty value is stored as empty text, not removed.
    static void save(Credential credential, const wxString& value);
    // Removes the four entries of the current server environment; other environments keep theirs.
    static void clear();

    // The entry's service name in an environment (a ServerLocationValue). An older build kept some of
    // them in the configuration file under the same names.
    static wxString serviceName(Credential credential, int environment);
};

} // namespace SdkManager
