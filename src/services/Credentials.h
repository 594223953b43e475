#pragma once

#include <mutex>
#include <string>

namespace SdkManager {

// The process-wide sign-in of the current server environment: access token, refresh token, customer id and
// user name, shared by every request thread under one lock. The tokens and the user name are read from the
// secret store the first time they are needed; the customer id in memory only ever comes from a token answer.
// Nothing here writes a credential anywhere but the secret store.
class Credentials {
public:
    // Loaded from the secret store when empty in memory.
    static std::string accessToken();
    static std::string refreshToken();
    // Memory only.
    static std::string customerId();
    static std::string userName();

    static void setAccessToken(const std::string& value);
    static void setRefreshToken(const std::string& value);
    static void setCustomerId(const std::string& value);
    static void setUserName(const std::string& value);
    // The three members of a token answer, set together so that no request sees half of a renewal.
    static void setTokens(const std::string& access, const std::string& refresh, const std::string& customer);

    // Writes the four values to the secret store; a value that is empty in memory leaves its entry as it is,
    // so saving after a renewal never blanks a credential this process has not read.
    static void save();

    // Forgets everything in memory (log-out); the secret store is not touched.
    static void forget();

    // For a sign-in that belongs to this process alone (a build machine's refresh token given in the
    // environment): from now on nothing is read from or written to the secret store.
    static void keepInMemoryOnly();

private:
    static std::mutex& mutex();
};

} // namespace SdkManager
