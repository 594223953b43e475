#pragma once

#include "core/ErrorCode.h"

#include <chrono>

namespace SdkManager {

// When a failed download is tried again by itself, and after how long. Faults of the way (a dropped or
// reset connection, a timeout, a cut-off body, a server error) are worth another try; an answer about the
// request itself (404, 403) or a local fault (a full disk) is not, and is reported at once.
class RetryPolicy {
public:
    struct Settings {
        int attempts = 5; // tries in all, the first one included
        std::chrono::milliseconds firstDelay{1000};
        std::chrono::milliseconds longestDelay{16000};
    };

    // True for a fault another try may not meet again.
    static bool isTransient(const ErrorCode& error);
    // The wait before try number `attempt` (2 for the first retry): doubling from the first delay, capped.
    static std::chrono::milliseconds delayBefore(int attempt);
    // True when a try that ended with `error` should be followed by try number attempt + 1.
    static bool shouldRetry(const ErrorCode& error, int attempt);

    // Settable so tests need not wait.
    static void setSettings(const Settings& settings);
    static Settings settings();
};

} // namespace SdkManager
