// Which failures a download tries again by itself, and how long it waits between tries.
#include "services/RetryPolicy.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

using namespace SdkManager;
using namespace std::chrono_literals;

namespace {

ErrorCode error(ErrorCategory category, std::uint32_t code) {
    ErrorCode value;
    value.set(category, code);
    return value;
}

} // namespace

TEST(RetryPolicy, FaultsOfTheWayAreTriedAgainAnswersAboutTheRequestAreNot) {
    struct Case {
        ErrorCode error;
        bool transient;
        const char* what;
    };
    const Case cases[] = {
        {error(ErrorCategory::Transfer, CURLE_RECV_ERROR), true, "connection reset"},
        {error(ErrorCategory::Transfer, CURLE_SEND_ERROR), true, "broken pipe"},
        {error(ErrorCategory::Transfer, CURLE_OPERATION_TIMEDOUT), true, "timeout or too slow"},
        {error(ErrorCategory::Transfer, CURLE_PARTIAL_FILE), true, "body shorter than announced"},
        {error(ErrorCategory::Transfer, CURLE_GOT_NOTHING), true, "closed without an answer"},
        {error(ErrorCategory::Transfer, CURLE_COULDNT_CONNECT), true, "server not reachable yet"},
        {error(ErrorCategory::Http, 500), true, "server error"},
        {error(ErrorCategory::Http, 503), true, "server busy"},
        {error(ErrorCategory::Http, 429), true, "too many requests"},
        {error(ErrorCategory::Http, 404), false, "not found"},
        {error(ErrorCategory::Http, 403), false, "forbidden"},
        {error(ErrorCategory::Http, 401), false, "refused after the token rules ran"},
        {error(ErrorCategory::Http, 400), false, "bad request"},
        {error(ErrorCategory::Transfer, CURLE_ABORTED_BY_CALLBACK), false, "cancelled"},
        {error(ErrorCategory::Transfer, CURLE_WRITE_ERROR), false, "disk full"},
        {error(ErrorCategory::Transfer, CURLE_UNSUPPORTED_PROTOCOL), false, "address not allowed"},
        {error(ErrorCategory::Transfer, CURLE_FILESIZE_EXCEEDED), false, "answer too large"},
        {ErrorCode(FileWriteFailed), false, "local file"},
        {ErrorCode(), false, "success"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RetryPolicy::isTransient(c.error), c.transient) << c.what;
        EXPECT_EQ(RetryPolicy::shouldRetry(c.error, 1), c.transient) << c.what;
    }
}

TEST(RetryPolicy, WaitsDoubleUpToACapAndTheTriesAreFew) {
    RetryPolicy::Settings settings;
    settings.attempts = 4;
    settings.firstDelay = 500ms;
    settings.longestDelay = 1500ms;
    RetryPolicy::setSettings(settings);
    EXPECT_EQ(RetryPolicy::delayBefore(2), 500ms);
    EXPECT_EQ(RetryPolicy::delayBefore(3), 1000ms);
    EXPECT_EQ(RetryPolicy::delayBefore(4), 1500ms);
    EXPECT_EQ(RetryPolicy::delayBefore(40), 1500ms);

    const ErrorCode reset = error(ErrorCategory::Transfer, CURLE_RECV_ERROR);
    EXPECT_TRUE(RetryPolicy::shouldRetry(reset, 3));
    EXPECT_FALSE(RetryPolicy::shouldRetry(reset, 4)) << "four tries in all";

    const RetryPolicy::Settings defaults;
    EXPECT_GE(defaults.attempts, 3);
    EXPECT_LE(defaults.attempts, 6);
}
