// ctest-resource-lock: keyring
// The support log: what a request did, never what it carried.
#include "services/SupportLog.h"
#include "services/WebRequest.h"
#include "support/LocalServices.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <fstream>
#include <sstream>

using namespace SdkManager;
using SdkManager::Testing::LocalServices;

namespace {

std::string readAll(const wxString& path) {
    std::ifstream in(static_cast<const char*>(path.fn_str()));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(SupportLog, AddressesLoseTheirUserQueryAndFragment) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://example.test/a/b?ticket=ST-secret", "https://example.test/a/b"},
        {"https://user:password@example.test:8443/p#frag", "https://example.test:8443/p"},
        {"http://127.0.0.1:8470", "http://127.0.0.1:8470"},
        {"http://host/path?x=1#y", "http://host/path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SupportLog::redactedAddress(c.url), c.logged) << c.url;
    EXPECT_EQ(SupportLog::requestLine("GET", "http://h/p?token=t", 503, 0, 12),
              "GET http://h/p -> HTTP 503 in 12 ms");
    EXPECT_EQ(SupportLog::requestLine("POST", "http://h/p", 0, 7, 3),
              "POST http://h/p -> transfer error 7 in 3 ms");
}

TEST(SupportLog, RequestsAreLoggedWithoutTheirSecretsAndTheLogRotates) {
    LocalServices services;
    setenv("SDKMANAGER_SERVICE_ROOT", services.root().c_str(), 1);
    const LocalServices::Tokens tokens = services.signIn("production");
    // Every secret rides on the request where a careless log line would pick it up: the address's user
    // part and query, a header and the body. None of them is a word that innocent addresses contain.
    const std::string password = "Pw-4tK9-never-logged";
    const std::string address = services.root() + "/production/auth/x";
    {
        WebRequest request;
        request.setRequestBody("refresh_token=" + tokens.refreshToken + "&password=" + password);
        request.setHeader("Authorization", "Bearer " + tokens.accessToken);
        const std::string withSecrets = "http://dana:" + password + "@" +
                                        address.substr(address.find("://") + 3) +
                                        "?ticket=" + tokens.accessToken;
        request.perform(wxString::FromUTF8(withSecrets), RequestMethod::Post, ResponseSink::Memory);
    }
    const std::string log = readAll(SupportLog::path());
    EXPECT_NE(log.find("POST " + address + " -> HTTP "), std::string::npos) << log;
    for (const std::string& secret : {tokens.accessToken, tokens.refreshToken, password}) {
        ASSERT_GE(secret.size(), 8u) << "too short to stand for a secret";
        EXPECT_EQ(log.find(secret), std::string::npos) << "a secret in the log: " << log;
    }

    SupportLog::setRotationBytesForTests(10);
    SupportLog::write("one");
    SupportLog::write("two");
    EXPECT_TRUE(wxFileName::FileExists(SupportLog::path() + ".1"));
    EXPECT_NE(readAll(SupportLog::path()).find("two"), std::string::npos);
    EXPECT_EQ(readAll(SupportLog::path()).find("POST"), std::string::npos) << "the old lines moved aside";
}
