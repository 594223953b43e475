// ctest-resource-lock: keyring
// What a hostile or broken server can do to a request, through the local services' faults: a list body
// that never ends, a download that drips a few bytes per second, and a redirect that would carry the
// bearer token to another path of the same host.
#include "WebRequestTestSupport.h"
#include "services/Credentials.h"
#include "services/ErrorAdvice.h"
#include "services/WebRequest.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <functional>
#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

const char kSdkArchive[] = "/production/developer/downloads/lumora/sdks/lumora-sdk-lin-8.1.1.zip";
const char kDeviceArchive[] = "/production/api/lmr-product-onboarding/devices/010-02009-00/lmrInfo";

class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStoredCredentials();
        Credentials::forget();
        const LocalServices::Tokens tokens = m_services.signIn("production");
        Credentials::setTokens(tokens.accessToken, tokens.refreshToken, tokens.customerId);
        m_accessToken = tokens.accessToken;
        m_services.clearRequestLog();
    }
    void TearDown() override { WebRequest::setTransferLimits(m_savedLimits); }

    LocalServices m_services;
    std::string m_accessToken;
    const WebRequest::TransferLimits m_savedLimits = WebRequest::transferLimits();
};

} // namespace

TEST_F(HostileServerTest, EndlessBodiesEndWithAnErrorAtTheLimit) {
    const struct {
        const char* path;
        std::function<void(WebRequest&)> run;
    } cases[] = {
        {"/production/developer/downloads/lumora/sdks/sdks.json", [](WebRequest& r) { r.getSdkList(); }},
        {"/production/api/lmr-product-onboarding/devices", [](WebRequest& r) { r.getDeviceList(); }},
        {"/production/api/lmr-product-onboarding/fonts", [](WebRequest& r) { r.getFontList(); }},
        {"/production/developer/downloads/lumora/sdk-manager/sdk-manager.json",
         [](WebRequest& r) { r.getSdkManagerManifest(); }},
        {"/production/account/accountProcessServices/customerAccounts/*",
         [](WebRequest& r) { r.fetchUserProfile(); }},
        {"/production/auth/oauth/service_ticket/token",
         [](WebRequest& r) { r.exchangeServiceTicket("http://127.0.0.1/", "ST-1"); }},
    };
    for (const auto& c : cases) {
        m_services.endlessBody(c.path);
        WebRequest request;
        c.run(request);
        EXPECT_FALSE(request.isSuccess()) << c.path;
        EXPECT_EQ(request.errorCode().category(), ErrorCategory::Transfer) << c.path;
        EXPECT_EQ(request.errorCode().code(), static_cast<std::uint32_t>(CURLE_FILESIZE_EXCEEDED)) << c.path;
        EXPECT_TRUE(request.responseBody().empty()) << c.path << ": what came is not kept";
    }
}

TEST_F(HostileServerTest, DripFeedEndsInATransferErrorWithinTheWindow) {
    // The rate stays what the program uses; only the window is short so the test need not wait a minute.
    WebRequest::TransferLimits limits;
    limits.lowSpeedSeconds = 2;
    WebRequest::setTransferLimits(limits);
    m_services.dripBody(kSdkArchive, 2);
    TempDir folder;
    WebRequest request;
    request.downloadSdk("lumora-sdk-lin-8.1.1.zip", folder / "sdk.zip");

    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Transfer);
    EXPECT_EQ(request.errorCode().code(), static_cast<std::uint32_t>(CURLE_OPERATION_TIMEDOUT));
    EXPECT_FALSE(pathExists(folder / "sdk.zip"));
}

TEST_F(HostileServerTest, RedirectIsFollowedWithoutTheBearerToken) {
    const struct {
        const char* name;
        std::string location;
        ErrorCode expected; // SDK archives need no sign-in; device archives refuse a request without one
    } cases[] = {
        {"another path", kSdkArchive, ErrorCode()},
        {"the same path with a query", std::string(kDeviceArchive) + "?again=1", ErrorCode(HostRefused)},
    };
    for (const auto& c : cases) {
        m_services.clearRequestLog();
        m_services.redirect(kDeviceArchive, m_services.url(c.location));
        TempDir folder;
        WebRequest request;
        request.downloadDevice("010-02009-00", folder / "device.zip");

        const Json::Value log = m_services.requestLog();
        ASSERT_GE(log.size(), 2u) << c.name;
        EXPECT_EQ(log[0]["path"].asString(), kDeviceArchive);
        EXPECT_TRUE(log[0]["headers"].isMember("authorization")) << "the address asked for gets the token";
        EXPECT_EQ(log[1]["target"].asString(), c.location) << c.name;
        EXPECT_FALSE(log[1]["headers"].isMember("authorization")) << c.name;
        // Refused there for want of a token, the request is not renewed and repeated with it, and the
        // refusal is that host's, not an expired sign-in.
        for (Json::Value::ArrayIndex i = 1; i < log.size(); ++i)
            EXPECT_FALSE(log[i]["headers"].isMember("authorization")) << c.name << " request " << i;
        EXPECT_EQ(request.errorCode(), c.expected) << c.name;
        EXPECT_NE(ErrorAdvice::kindOf(request.errorCode()), ErrorAdvice::Kind::LoginExpired) << c.name;
    }
}
