#include "services/Credentials.h"

#include "storage/PersistedSettings.h"

namespace SdkManager {

namespace {

struct Values {
    bool memoryOnly = false;
    std::string accessToken;
    std::string refreshToken;
    std::string customerId;
    std::string userName;
};

Values& values() {
    static Values instance;
    return instance;
}

std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

} // namespace

std::mutex& Credentials::mutex() {
    static std::mutex instance;
    return instance;
}

std::string Credentials::accessToken() {
    std::lock_guard<std::mutex> lock(mutex());
    if (values().accessToken.empty() && !values().memoryOnly)
        values().accessToken = utf8(PersistedSettings::instance().getAccessToken());
    return values().accessToken;
}

std::string Credentials::refreshToken() {
    std::lock_guard<std::mutex> lock(mutex());
    if (values().refreshToken.empty() && !values().memoryOnly)
        values().refreshToken = utf8(PersistedSettings::instance().getRefreshToken());
    return values().refreshToken;
}

std::string Credentials::customerId() {
    std::lock_guard<std::mutex> lock(mutex());
    return values().customerId;
}

std::string Credentials::userName() {
    std::lock_guard<std::mutex> lock(mutex());
    return values().userName;
}

void Credentials::setAccessToken(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex());
    values().accessToken = value;
}

void Credentials::setRefreshToken(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex());
    values().refreshToken = value;
}

void Credentials::setCustomerId(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex());
    values().customerId = value;
}

void Credentials::setUserName(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex());
    values().userName = value;
}

void Credentials::setTokens(const std::string& access, const std::string& refresh,
                            const std::string& customer) {
    std::lock_guard<std::mutex> lock(mutex());
    values().accessToken = access;
    values().refreshToken = refresh;
    values().customerId = customer;
}

void Credentials::save() {
    // Copied under the lock and written without it, since the secret store may take a while to answer; the
    // save lock keeps two saves from reaching the store in the opposite order of their copies.
    static std::mutex saveMutex;
    std::lock_guard<std::mutex> saveLock(saveMutex);
    Values copy;
    {
        std::lock_guard<std::mutex> lock(mutex());
        copy = values();
    }
    if (copy.memoryOnly)
        return;
    PersistedSettings& settings = PersistedSettings::instance();
    if (!copy.accessToken.empty())
        settings.setAccessToken(wxString::FromUTF8(copy.accessToken));
    if (!copy.refreshToken.empty())
        settings.setRefreshToken(wxString::FromUTF8(copy.refreshToken));
    if (!copy.customerId.empty())
        settings.setCustomerId(wxString::FromUTF8(copy.customerId));
    if (!copy.userName.empty())
        settings.setUserNameSecret(wxString::FromUTF8(copy.userName));
}

void Credentials::forget() {
    std::lock_guard<std::mutex> lock(mutex());
    const bool memoryOnly = values().memoryOnly;
    values() = Values();
    values().memoryOnly = memoryOnly;
}

void Credentials::keepInMemoryOnly() {
    std::lock_guard<std::mutex> lock(mutex());
    values().memoryOnly = true;
}

} // namespace SdkManager
