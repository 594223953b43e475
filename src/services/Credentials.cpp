/*
 * Keeps one sign-in record in memory for the whole process and moves its values to and from
 * CredentialStore. Getters and setters touch the record under mutex(); the token getters also fill
 * an empty value from the store. Setters change memory alone, so a new sign-in outlasts the
 * process only after save(). Code that needs both locks takes storeMutex() first and mutex()
 * second; a new method must keep that order, or two threads can block each other.
 */
#include "services/Credentials.h"

#include <utility>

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

// Held by every write to the secret store: two writers reach the store in the order they took their copies.
std::mutex& storeMutex() {
    static std::mutex instance;
    return instance;
}

} // namespace

std::mutex& Credentials::mutex() {
    static std::mutex instance;
    return instance;
}

bool Credentials::isMemoryOnly() {
    std::lock_guard<std::mutex> lock(mutex());
    return values().memoryOnly;
}

std::string Credentials::accessToken() {
    std::lock_guard<std::mutex> lock(mutex());
    // An empty value counts as not read yet, so setting an empty token makes the next call ask the
    // store again. Loading under the lock keeps a stored token from overwriting one set meanwhile.
    if (values().accessToken.empty() && !values().memoryOnly)
        values().accessToken = utf8(CredentialStore::load(CredentialStore::AccessToken));
    return values().accessToken;
}

std::string Credentials::refreshToken() {
    std::lock_guard<std::mutex> lock(mutex());
    if (values().refreshToken.empty() && !values().memoryOnly)
        values().refreshToken = utf8(CredentialStore::load(CredentialStore::RefreshToken));
    return values().refreshToken;
}

std::string Credentials::customerId() {
    std::lock_guard<std::mutex> lock(mutex());
    return values().customerId;
}

std::string Credentials::userName() {
    {
        // The lock covers only the look at memory, so other threads can use the record while the
        // store answers.
        std::lock_guard<std::mutex> lock(mutex());
        if (!values().userName.empty() || values().memoryOnly)
            return values().userName;
    }
    return utf8(CredentialStore::load(CredentialStore::UserName));
}

std::string Credentials::stored(CredentialStore::Credential credential) {
    if (isMemoryOnly())
        return std::string();
    return utf8(CredentialStore::load(credential));
}

void Credentials::dropIncompleteStored() {
    if (isMemoryOnly())
        return;
    std::lock_guard<std::mutex> storeLock(storeMutex());
    bool complete = true;
    // After the first empty entry the remaining loads are skipped. With three entries filled and
    // the customer id empty, complete becomes false and all four are overwritten with empty text.
    for (CredentialStore::Credential credential : CredentialStore::All)
        complete = complete && !CredentialStore::load(credential).empty();
    if (complete)
        return;
    for (CredentialStore::Credential credential : CredentialStore::All)
        CredentialStore::save(credential, wxString());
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
    // Copied under the lock and written without it, since the secret store may take a while to answer.
    std::lock_guard<std::mutex> storeLock(storeMutex());
    // Filled only once storeMutex() is held, so a save that had to wait writes the values of now,
    // not those of when it was called.
    Values copy;
    {
        std::lock_guard<std::mutex> lock(mutex());
        copy = values();
    }
    if (copy.memoryOnly)
        return;
    const std::pair<CredentialStore::Credential, const std::string*> entries[] = {
        {CredentialStore::AccessToken, &copy.accessToken},
        {CredentialStore::RefreshToken, &copy.refreshToken},
        {CredentialStore::CustomerId, &copy.customerId},
        {CredentialStore::UserName, &copy.userName},
    };
    for (const auto& entry : entries) {
        if (!entry.second->empty())
            CredentialStore::save(entry.first, wxString::FromUTF8(*entry.second));
    }
}

void Credentials::forget() {
    std::lock_guard<std::mutex> lock(mutex());
    // The flag survives the reset; otherwise a process with its own sign-in would turn to the
    // secret store after a log-out.
    const bool memoryOnly = values().memoryOnly;
    values() = Values();
    values().memoryOnly = memoryOnly;
}

void Credentials::erase() {
    // A save that came first has its entries cleared below; one that waits finds the emptied
    // record and writes nothing, unless new values were set meanwhile. forget() and isMemoryOnly()
    // lock mutex() themselves, so it must not be held here.
    std::lock_guard<std::mutex> storeLock(storeMutex());
    forget();
    if (!isMemoryOnly())
        CredentialStore::clear();
}

void Credentials::keepInMemoryOnly() {
    std::lock_guard<std::mutex> lock(mutex());
    values().memoryOnly = true;
}

void Credentials::startOverForTests() {
    std::lock_guard<std::mutex> lock(mutex());
    values() = Values();
}

} // namespace SdkManager
