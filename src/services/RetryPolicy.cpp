#include "services/RetryPolicy.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace SdkManager {

namespace {

std::mutex g_mutex;
RetryPolicy::Settings g_settings;

} // namespace

bool RetryPolicy::isTransient(const ErrorCode& error) {
    switch (error.category()) {
    case ErrorCategory::Transfer:
        switch (error.code()) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE: // the body ended before its announced length
        case CURLE_GOT_NOTHING:  // the connection closed without an answer
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: // among them a connection reset
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_SSL_CONNECT_ERROR:
            return true;
        default:
            return false;
        }
    case ErrorCategory::Http:
        // 408 and 429 say "later", not "never"; every 5xx is the server's own trouble.
        return error.code() == 408 || error.code() == 429 || (error.code() >= 500 && error.code() <= 599);
    default:
        return false;
    }
}

std::chrono::milliseconds RetryPolicy::delayBefore(int attempt) {
    const Settings current = settings();
    std::chrono::milliseconds delay = current.firstDelay;
    for (int i = 2; i < attempt && delay < current.longestDelay; ++i)
        delay *= 2;
    return std::min(delay, current.longestDelay);
}

bool RetryPolicy::shouldRetry(const ErrorCode& error, int attempt) {
    return !error.isSuccess() && isTransient(error) && attempt < settings().attempts;
}

void RetryPolicy::setSettings(const Settings& settings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings = settings;
}

RetryPolicy::Settings RetryPolicy::settings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_settings;
}

} // namespace SdkManager
