// ctest-resource-lock: keyring
// Token renewal against the local services and the real keyring: a refused request renews once and repeats,
// a refused renewal ends the request, a repeated download holds only the final body, requests refused
// together share one renewal although the service replaces the refresh token on every use, and the server
// environment chooses the addresses.
#include "WebRequestTestSupport.h"
#include "services/Credentials.h"
#include "services/JsonParse.h"
#include "services/WebRequest.h"
#include "storage/CredentialStore.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

const char kFonts[] = "/production/api/lmr-product-onboarding/fonts";
const char kRefresh[] = "/production/auth/oauth/refresh_token/token";

int countRequests(const Json::Value& log, const std::string& method, const std::string& path) {
    int count = 0;
    for (const Json::Value& entry : log)
        count += entry["method"].asString() == method && entry["path"].asString() == path;
    return count;
}

// Asks for the font list on that many threads, all let go at once; the outcome of each.
std::vector<ErrorCode> fontListsAtOnce(int count) {
    std::atomic<int> ready{0};
    std::vector<ErrorCode> results(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < count)
                std::this_thread::yield();
            WebRequest request;
            request.getFontList();
            results[static_cast<size_t>(i)] = request.errorCode();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

class TokenTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStoredCredentials();
        Credentials::forget();
        m_tokens = m_services.signIn("production");
        CredentialStore::save(CredentialStore::AccessToken, wxString::FromUTF8(m_tokens.accessToken));
        CredentialStore::save(CredentialStore::RefreshToken, wxString::FromUTF8(m_tokens.refreshToken));
        CredentialStore::save(CredentialStore::CustomerId, wxString::FromUTF8(m_tokens.customerId));
        m_services.clearRequestLog();
    }

    std::string storedAccessToken() {
        return CredentialStore::load(CredentialStore::AccessToken).ToStdString();
    }
    std::string storedRefreshToken() {
        return CredentialStore::load(CredentialStore::RefreshToken).ToStdString();
    }

    LocalServices m_services;
    LocalServices::Tokens m_tokens;
};

} // namespace

TEST_F(TokenTest, ExpiredTokenIsRenewedAndTheRequestRepeatedOnce) {
    m_services.expireTokens();
    WebRequest request;
    request.getFontList();

    EXPECT_TRUE(request.isSuccess()) << request.httpStatus();
    EXPECT_TRUE(request.errorCode().isSuccess());
    const Json::Value log = m_services.requestLog();
    EXPECT_EQ(countRequests(log, "GET", kFonts), 2);
    EXPECT_EQ(countRequests(log, "POST", kRefresh), 1);
    // The renewed pair is what the keyring holds now, and what the next request sends.
    EXPECT_NE(storedAccessToken(), m_tokens.accessToken);
    EXPECT_EQ(storedAccessToken(), Credentials::accessToken());
    EXPECT_NE(storedRefreshToken(), m_tokens.refreshToken);
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), wxString::FromUTF8(m_tokens.customerId));
}

TEST_F(TokenTest, RefusedRepetitionEndsWithoutAnotherRenewal) {
    m_services.setNextStatus(kFonts, 401, 2);
    WebRequest request;
    request.getFontList();

    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Http);
    EXPECT_EQ(request.errorCode().code(), 401u);
    const Json::Value log = m_services.requestLog();
    EXPECT_EQ(countRequests(log, "GET", kFonts), 2);
    EXPECT_EQ(countRequests(log, "POST", kRefresh), 1);
}

TEST_F(TokenTest, RefusedRenewalEndsTheRequestAndKeepsTheTokens) {
    m_services.expireTokens();
    m_services.setNextStatus(kRefresh, 401, 5);
    WebRequest request;
    request.getFontList();

    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Http);
    EXPECT_EQ(request.errorCode().code(), 401u);
    EXPECT_EQ(request.httpStatus(), 401);
    const Json::Value log = m_services.requestLog();
    EXPECT_EQ(countRequests(log, "GET", kFonts), 1);
    EXPECT_EQ(countRequests(log, "POST", kRefresh), 1) << "a refused renewal starts no other renewal";
    EXPECT_EQ(storedAccessToken(), m_tokens.accessToken);
    EXPECT_EQ(storedRefreshToken(), m_tokens.refreshToken);
}

TEST_F(TokenTest, RepeatedDownloadHoldsOnlyTheFinalBody) {
    const LocalServices::Reply list = m_services.get("/production/developer/downloads/lumora/sdks/sdks.json");
    Json::Value sdks;
    ASSERT_TRUE(parseJson(list.body, sdks) && sdks.isArray() && !sdks.empty());
    const std::string file = sdks[0]["linux"].asString();
    const std::string path = "/production/developer/downloads/lumora/sdks/" + file;
    const std::string archive = m_services.get(path).body;
    ASSERT_FALSE(archive.empty());
    m_services.clearRequestLog();

    m_services.setNextStatus(path, 401); // answered with an error page first
    TempDir folder;
    WebRequest request;
    request.downloadSdk(wxString::FromUTF8(file), folder / "download/sdk.zip");

    EXPECT_TRUE(request.errorCode().isSuccess()) << request.errorCode().value();
    EXPECT_EQ(countRequests(m_services.requestLog(), "GET", path), 2);
    EXPECT_TRUE(readFile(folder / "download/sdk.zip") == archive)
        << "the file holds exactly the repeated body";
}

TEST_F(TokenTest, RequestsRefusedTogetherShareOneRenewal) {
    // The service replaces the refresh token at every renewal, so a second renewal with the old one would
    // fail. Slow answers make every request go out with the expired token before the first refusal comes
    // back.
    m_services.expireTokens();
    m_services.setLatency(400, kFonts);
    constexpr int kRequests = 4;
    const std::vector<ErrorCode> results = fontListsAtOnce(kRequests);

    for (int i = 0; i < kRequests; ++i)
        EXPECT_TRUE(results[i].isSuccess()) << "request " << i << ": " << results[i].value();
    const Json::Value log = m_services.requestLog();
    EXPECT_EQ(countRequests(log, "POST", kRefresh), 1);
    EXPECT_EQ(countRequests(log, "GET", kFonts), 2 * kRequests);
    EXPECT_EQ(storedAccessToken(), Credentials::accessToken());
}

TEST_F(TokenTest, ARefusedRenewalAnswersEveryRequestThatWaitedForIt) {
    // Requests refused together wait for one renewal; when the service refuses it, the same refresh token
    // is not sent again for each of them.
    m_services.expireTokens();
    m_services.setNextStatus(kRefresh, 400, 100);
    // Every refusal is back while the renewal is still under way.
    m_services.setLatency(400, kFonts);
    m_services.setLatency(1500, kRefresh);
    constexpr int kRequests = 6;
    const std::vector<ErrorCode> results = fontListsAtOnce(kRequests);

    for (int i = 0; i < kRequests; ++i)
        EXPECT_EQ(results[i].value(), 50332049u) << "request " << i << ": refused with 401";
    const Json::Value log = m_services.requestLog();
    EXPECT_EQ(countRequests(log, "POST", kRefresh), 1);
    EXPECT_EQ(countRequests(log, "GET", kFonts), kRequests);
    EXPECT_EQ(storedRefreshToken(), m_tokens.refreshToken);
}

TEST_F(TokenTest, ServerEnvironmentChoosesTheAddresses) {
    const struct {
        int location;
        const char* api;
        const char* developer;
    } cases[] = {
        {LocationProduction, "/production/api/", "/production/developer/"},
        {LocationStage, "/stage/api/", "/preview/developer/"},
        {LocationTest, "/test/api/", "/preview/developer/"},
    };
    for (const auto& c : cases) {
        PersistedSettings::instance().setServerEnvironment(c.location);
        m_services.clearRequestLog();
        WebRequest().getFontList();
        WebRequest().getSdkList();
        WebRequest().getAgreement();
        const Json::Value log = m_services.requestLog();
        EXPECT_EQ(countRequests(log, "GET", std::string(c.api) + "lmr-product-onboarding/fonts"), 1) << c.api;
        EXPECT_EQ(countRequests(log, "GET", std::string(c.developer) + "downloads/lumora/sdks/sdks.json"), 1)
            << c.developer;
        // The agreement is the production page in every environment.
        EXPECT_EQ(countRequests(log, "GET", "/production/developer/downloads/lumora/sdks/agreement.html"), 1);
    }
    PersistedSettings::instance().setServerEnvironment(LocationProduction);
}
