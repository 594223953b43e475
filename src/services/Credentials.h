#pragma once

#include "storage/CredentialStore.h"

#include <mutex>
#include <string>

namespace SdkManager {

// The process-wide sign-in of the current server environment: access token, refresh token, customer id and
// user name, shared by every request thread under one lock, and the one way the rest of the program reads,
// stores and removes credentials. The tokens are read from the secret store (CredentialStore) the first time
// they are needed; the customer id in memory only ever comes from a token answer. Nothing here writes a
// credential anywhere but the secret store.
class Credentials {
public:
    // Loaded from the secret store when empty in memory.
    static std::string accessToken();
    static std::string refreshToken();
    // Memory only.
    static std::string customerId();
    // The name in memory, else the one stored for the current environment (read, not kept).
    static std::string userName();

    // What the secret store holds now for the current environment, whatever is in memory; empty when
    // nothing is stored, and always in memory-only mode.
    static std::string stored(CredentialStore::Credential credential);
    // After a change of server environment: a partial set of the new environment's credentials is no
    // sign-in, so all four are then stored as empty.
    static void dropIncompleteStored();

    static void setAccessToken(const std::string& value);
    static void setRefreshToken(const std::string& value);
    static void setCustomerId(const std::string& value);
    static void setUserName(const std::string& value);
    // The three members of a token answer, set together so that no request sees half of a renewal.
    static void setTokens(const std::string& access, const std::string& refresh, const std::string& customer);

    // Writes the four values to the secret store; a value that is empty in memory leaves its entry as it is,
    // so saving after a renewal never blanks a credential this process has not read.
    static void save();

    // Forgets everything in memory; the secret store is not touched.
    static void forget();
    // Log-out: forgets everything in memory and removes the current environment's entries from the secret
    // store (in memory-only mode, memory alone). Other environments keep theirs.
    static void erase();

    // For a sign-in that belongs to this process alone (a build machine's refresh token given in the
    // environment): from now on nothing is read from or written to the secret store.
    static void keepInMemoryOnly();
    // Tests only: back to the state of a new process (nothing in memory, the secret store in use).
    static void startOverForTests();

private:
    static std::mutex& mutex();
    static bool isMemoryOnly();
};

} // namespace SdkManager
