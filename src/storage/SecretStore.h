#pragma once

#include <wx/string.h>

namespace SdkManager {

// The desktop secret store (the Secret Service, reached through libsecret) with the small contract the
// program needs: is it usable, and save, load or delete a secret by service name.
//
// Entries look as the toolkit's own secret store writes them, so it and other tools find them:
//   - schema name "org.freedesktop.Secret.Generic" with two string attributes, "service" (the service name
//     the caller gives, e.g. "Tarvex.Lumora.SdkManager.accessToken") and "user" (the account name; the
//     program always passes the empty one);
//   - the item lives in the default collection and is labelled with the service name;
//   - the secret is the UTF-8 text of the value, content type "text/plain".
// One secret is kept per service and account: saving again replaces it.
//
// Earlier builds kept their entries under a schema of their own ("com.tarvex.lumora.SdkManager.Secret",
// same attributes). Loading an entry that exists only there moves it: it is written under the toolkit's
// schema and the old item is removed, so nobody signs in again after an upgrade. Deleting removes both.
//
// Secrets never reach a log; a failure is logged with the service name and the keyring's reason only.
// Every call may be made from any thread; each one is a round trip to the Secret Service.
class SecretStore {
public:
    // The store of the session bus. Unusable (IsOk false) when no Secret Service answers there.
    static SecretStore GetDefault();

    bool IsOk() const { return m_ok; }

    // Saves the secret; true on success.
    bool Save(const wxString& service, const wxString& user, const wxString& secret);
    // Loads the secret saved for the service and the account it was saved with; false when there is none.
    // An entry of an earlier build is moved to the toolkit's schema on the way.
    bool Load(const wxString& service, wxString& user, wxString& secret);
    // Removes the secrets saved for the service, earlier builds' included; false when there was none or the
    // removal failed.
    bool Delete(const wxString& service);

private:
    explicit SecretStore(bool ok) : m_ok(ok) {}

    bool m_ok;
};

} // namespace SdkManager
