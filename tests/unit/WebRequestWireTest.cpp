// ctest-resource-lock: keyring
// What WebRequest puts on the wire and how it reads what comes back, against a bare peer that controls every
// byte: header parsing, the File sink, encoding of hostile arguments, stalls, redirects and refused schemes.
#include "WebRequestTestPeer.h"
#include "WebRequestTestSupport.h"
#include "services/Credentials.h"
#include "services/WebRequest.h"
#include "storage/CredentialStore.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;
using Peer = WebRequestTestPeer;

namespace {

// Registered during static initialisation, so GoogleTest sets the application up before the first
// test. GoogleTest owns the object; the variable exists only so that the call runs.
const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

// Requests of the named operations go to the peer.
class WireTest : public ::testing::Test {
protected:
    // Every test starts signed out, both in the keyring and in what Credentials holds, so no token
    // of an earlier test reaches a request.
    void SetUp() override {
        clearStoredCredentials();
        Credentials::forget();
    }
    // An empty path leaves just scheme, host and port, to which the service paths are appended.
    // Each peer has its own port, so a test that makes a peer per case calls this again for each
    // one; the last argument lets the new value replace the old.
    void useRoot(const Peer& peer) { setenv("SDKMANAGER_SERVICE_ROOT", peer.url("").c_str(), 1); }
};

} // namespace

// The headers of both answers end up in one map: names in lower case, values without surrounding
// blanks, and a later line replacing an earlier one of the same name, even across the redirect.
TEST_F(WireTest, HeaderLinesOfTheWholeRedirectChain) {
    Peer peer([&](const Peer::Request& request) -> Peer::Response {
        if (request.target == "/first")
            return {"HTTP/1.1 302 Found\r\nLocation: /second\r\nX-First: one\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n"};
        // A length of 1234 with no body is a complete answer here, because an answer to HEAD never
        // carries a body.
        return {"HTTP/1.1 200 OK\r\n"
                "Content-Length: 1234\r\n"
                "X-Empty:\r\n"
                "X-Padded:  \t spaced value \t \r\n"
                "X-Twice: first\r\n"
                "X-TWICE: second\r\n"
                "Connection: close\r\n\r\n"};
    });
    WebRequest request;
    // perform takes a complete address, so this test needs no service root.
    request.perform(peer.url("/first"), RequestMethod::Head, ResponseSink::None);

    EXPECT_TRUE(request.errorCode().isSuccess());
    EXPECT_EQ(request.httpStatus(), 200);
    // From the first answer only "x-first" and "location" remain. Its content-length of 0 gave way
    // to 1234, and "X-TWICE" replaced "X-Twice" because both become "x-twice".
    const std::map<std::string, std::string> expected = {
        {"content-length", "1234"}, {"x-empty", ""},    {"x-padded", "spaced value"},
        {"x-twice", "second"},      {"x-first", "one"}, {"location", "/second"},
        {"connection", "close"},
    };
    EXPECT_EQ(request.responseHeaders(), expected); // status lines and the empty line are no headers
    EXPECT_EQ(request.responseHeader("content-length"), "1234");
    // A missing header reads like an empty one; only the map tells "x-empty" from "x-missing".
    EXPECT_EQ(request.responseHeader("x-missing"), "");
}

// Whatever keeps the size from being known yields 0. 99999999999 is beyond the 2147483647 a 32-bit
// int holds and must become 0, not a truncated number.
TEST_F(WireTest, SdkSizeFromTheContentLength) {
    const struct {
        const char* header;
        int size;
        const char* status = "200 OK";
    } cases[] = {
        {"Content-Length: 1234\r\n", 1234},
        {"", 0},                                       // no length at all
        {"Content-Length: 99999999999\r\n", 0},        // more than an int holds
        {"Content-Length: 9\r\n", 0, "404 Not Found"}, // the length of an error page
    };
    for (const auto& c : cases) {
        Peer peer([&](const Peer::Request&) -> Peer::Response {
            return {std::string("HTTP/1.1 ") + c.status + "\r\n" + c.header + "Connection: close\r\n\r\n"};
        });
        useRoot(peer);
        WebRequest request;
        EXPECT_EQ(request.getSdkSize("lumora-sdk-7.2.0.zip"), c.size) << c.header;
        // Exactly one request: an unknown size is not looked up a second time with a GET.
        ASSERT_EQ(peer.requests().size(), 1u);
        EXPECT_EQ(peer.requests()[0].method, "HEAD");
        EXPECT_EQ(peer.requests()[0].target,
                  "/production/developer/downloads/lumora/sdks/lumora-sdk-7.2.0.zip");
    }
}

TEST_F(WireTest, EmptyTokenIsSentAsBareBearer) {
    Peer peer([](const Peer::Request&) { return Peer::answer(200, "[]"); });
    useRoot(peer);
    WebRequest request;
    request.getFontList();
    ASSERT_EQ(peer.requests().size(), 1u);
    // SetUp left no token, yet the header is sent. The comparison includes the blank after the
    // word, which header() keeps. The 200 starts no renewal, so there is one request to look at.
    EXPECT_EQ(peer.requests()[0].header("Authorization"), "Bearer ");
    EXPECT_EQ(peer.requests()[0].header("Accept"), "application/json");
}

// Each argument holds characters that would end its path segment, query value or form field if
// sent raw. The expected strings pin the exact encoding, so a slash cannot add a segment and an
// ampersand cannot add a second grant_type.
TEST_F(WireTest, HostileArgumentsStayOneSegmentOrValue) {
    // Only what is sent matters here, so every request gets the same 404.
    Peer peer([](const Peer::Request&) { return Peer::answer(404, ""); });
    useRoot(peer);
    TempDir folder;
    const std::string target = folder / "file";
    // One character, but two bytes in UTF-8, and each byte is escaped by itself: %C3%A4.
    const wxString umlaut = wxString::FromUTF8("\xC3\xA4");
    struct Case {
        std::function<void(WebRequest&)> run;
        std::string method;
        std::string path;
        std::string body;
    };
    // A blank becomes %20 in a path or query and + in a form body, as "T&grant_type=password x"
    // becomes "T%26grant_type%3Dpassword+x". Dots next to an escaped slash stay as they are, while
    // a name of just two dots is escaped to %2E%2E, since it would otherwise be a segment meaning
    // the parent folder.
    const Case cases[] = {
        {[&](WebRequest& r) { r.downloadSdk("../../x y?z=1#f&.zip", target); }, "GET",
         "/production/developer/downloads/lumora/sdks/..%2F..%2Fx%20y%3Fz%3D1%23f%26.zip", ""},
        {[&](WebRequest& r) { r.downloadSdk("..", target); }, "GET",
         "/production/developer/downloads/lumora/sdks/%2E%2E", ""},
        {[&](WebRequest& r) { r.downloadSdkManagerArchive("a/b.zip", target); }, "GET",
         "/production/developer/downloads/lumora/sdk-manager/a%2Fb.zip", ""},
        {[&](WebRequest& r) { r.downloadDevice("LM-1234-A/../../x", target); }, "GET",
         "/production/api/lmr-product-onboarding/devices/LM-1234-A%2F..%2F..%2Fx/lmrInfo", ""},
        {[&](WebRequest& r) { r.downloadFont("Mono&fontName=b c/" + umlaut, target); }, "GET",
         "/production/api/lmr-product-onboarding/fonts/font?fontName=Mono%26fontName%3Db%20c%2F%C3%A4", ""},
        {[&](WebRequest& r) { r.isConsentRevoked("../x?y"); }, "GET",
         "/production/consent/consentBusinessServices/consents/..%2Fx%3Fy-GLOBAL_PRIVACY_POLICY", ""},
        {[&](WebRequest& r) { r.revokeAccessToken("a b&c=d"); }, "POST", "/production/auth/api/oauth/revoke",
         "access_token=a+b%26c%3Dd"},
        {[&](WebRequest& r) { r.refreshAccessToken("r&grant_type=password"); }, "POST",
         "/production/auth/oauth/refresh_token/token",
         "grant_type=refresh_token&refresh_token=r%26grant_type%3Dpassword&client_id=NRH_BUO_AZZPNTX"},
        {[&](WebRequest& r) { r.exchangeServiceTicket("http://h/p?q=1", "T&grant_type=password x"); }, "POST",
         "/production/auth/oauth/service_ticket/token",
         "grant_type=service_ticket&client_id=NRH_BUO_AZZPNTX&service_ticket=T%26grant_type%3Dpassword+x"
         "&service_url=http%3A%2F%2Fh%2Fp%3Fq%3D1"},
    };
    for (const Case& c : cases) {
        // The peer is shared by all cases and its list keeps growing, so the count taken
        // beforehand is the index of this case's first request. Further requests by the same
        // operation are allowed and not looked at.
        const std::size_t before = peer.requests().size();
        WebRequest request;
        c.run(request);
        ASSERT_GT(peer.requests().size(), before) << c.path;
        const Peer::Request sent = peer.requests()[before];
        EXPECT_EQ(sent.method, c.method) << c.path;
        EXPECT_EQ(sent.target, c.path);
        EXPECT_EQ(sent.body, c.body) << c.path;
    }
}

TEST_F(WireTest, RenewalAnswersAndWhatTheyLeaveStored) {
    // A 401 renews the pair and repeats with the new token; a member the answer lacks is empty in memory but
    // its stored entry is kept; an answer that is no token answer changes nothing.
    const struct {
        const char* answer;
        const char* access;   // stored afterwards, and sent in the repetition
        const char* refresh;  // stored afterwards
        const char* customer; // stored afterwards
    } cases[] = {
        {R"({"access_token": "fresh", "refresh_token": "next", "customerId": "c-1"})", "fresh", "next",
         "c-1"},
        {R"({"access_token": "fresh", "customerId": "c-1"})", "fresh", "old-refresh", "c-1"},
        {R"({"access_token": 5, "refresh_token": ["x"]})", "old-access", "old-refresh", "old-customer"},
        {"not json", "old-access", "old-refresh", "old-customer"},
    };
    // Each case changes the stored entries, so all three are written anew. They go straight to the
    // keyring after Credentials has forgotten its values, which makes the request load them from
    // there.
    for (const auto& c : cases) {
        clearStoredCredentials();
        Credentials::forget();
        CredentialStore::save(CredentialStore::AccessToken, "old-access");
        CredentialStore::save(CredentialStore::RefreshToken, "old-refresh");
        CredentialStore::save(CredentialStore::CustomerId, "old-customer");
        // Declared before the peer, so it outlives the server thread that counts in it.
        int fontRequests = 0;
        // The renewal gets status 200 in every case, so only the body decides whether it is a
        // token answer. The first font request is refused and the repetition accepted, whatever
        // token it carries.
        Peer peer([&](const Peer::Request& request) {
            if (request.target == "/production/auth/oauth/refresh_token/token")
                return Peer::answer(200, c.answer, "Content-Type: application/json\r\n");
            return ++fontRequests == 1 ? Peer::answer(401, "expired") : Peer::answer(200, "[]");
        });
        useRoot(peer);
        WebRequest request;
        request.getFontList();

        // Holds for the unusable answers too: the request is then repeated with the old token, and
        // the peer accepts it.
        EXPECT_TRUE(request.isSuccess()) << c.answer;
        const std::vector<Peer::Request> sent = peer.requests();
        // Font list, renewal, font list again. An assertion that ends the test, because the lines
        // below index into the list.
        ASSERT_EQ(sent.size(), 3u) << c.answer;
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer old-access");
        EXPECT_EQ(sent[1].body,
                  "grant_type=refresh_token&refresh_token=old-refresh&client_id=NRH_BUO_AZZPNTX");
        EXPECT_EQ(sent[2].header("Authorization"), std::string("Bearer ") + c.access) << c.answer;
        // For the second answer this is "fresh" while the refresh token below is still
        // "old-refresh": each entry is replaced only when the answer brings a value for it.
        EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), c.access) << c.answer;
        EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken), c.refresh) << c.answer;
        EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), c.customer) << c.answer;
    }
}

TEST_F(WireTest, NoNetworkIsATransferErrorWithoutStatus) {
    WebRequest request;
    // Relies on nothing listening on port 1 of the loopback, so the connection is refused at once.
    // With no answer there is no status either, and it stays 0.
    request.perform("http://127.0.0.1:1/", RequestMethod::Get, ResponseSink::Memory);
    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Transfer);
    EXPECT_EQ(request.errorCode().code(), static_cast<std::uint32_t>(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(request.httpStatus(), 0);
    EXPECT_FALSE(request.isSuccess());
}

// The peer promises 1000 bytes, sends 15 and keeps the connection open, so only the client's own
// limits can end the transfer. Had the peer closed it, the result would be CURLE_PARTIAL_FILE
// instead, as in the cut-off case of FileSink.
TEST_F(WireTest, StalledTransferEndsWithATransferError) {
    const WebRequest::TransferLimits saved = WebRequest::transferLimits();
    // Limits of a few seconds keep the test short. They apply beyond this one request, so the
    // saved ones have to be put back for the tests that follow.
    WebRequest::setTransferLimits({5, 1, 1});
    Peer peer([](const Peer::Request&) -> Peer::Response {
        return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nthe first bytes", true};
    });
    useRoot(peer);
    TempDir folder;
    WebRequest request;
    request.downloadSdk("lumora-sdk-7.2.0.zip", folder / "sdk.zip");
    // Restored before the checks, so no outcome of theirs can leave the short limits in force.
    WebRequest::setTransferLimits(saved);

    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Transfer);
    EXPECT_EQ(request.errorCode().code(), static_cast<std::uint32_t>(CURLE_OPERATION_TIMEDOUT));
    EXPECT_FALSE(pathExists(folder / "sdk.zip")) << "a failed download leaves no partial file";
}

// Follows the target file through a download: a success leaves exactly the body, and a failure
// leaves no file, whether the status was an error or the body broke off.
TEST_F(WireTest, FileSink) {
    TempDir folder;
    struct Case {
        const char* name;
        Peer::Response response;
        std::string target;
        std::string existing; // written before the transfer, empty for none
        std::uint32_t error;  // ErrorCode value
        const char* content;  // of the target afterwards, nullptr when there must be none
    };
    // The expected codes are put together from category and number, so the table compares whole
    // values, and 0 stands for success.
    const ErrorCode http500 = [] {
        ErrorCode e;
        e.set(ErrorCategory::Http, 500);
        return e;
    }();
    const ErrorCode partial = [] {
        ErrorCode e;
        e.set(ErrorCategory::Transfer, CURLE_PARTIAL_FILE);
        return e;
    }();
    // "new" is shorter than "old and longer", so a file that was overwritten but not cut to length
    // would show the old tail. In the last case the peer promises 100 bytes, sends 10 and closes,
    // which curl reports as a partial file.
    const Case cases[] = {
        {"missing folders are made", Peer::answer(200, "archive bytes"), folder / "a/b/c/sdk.zip", "", 0,
         "archive bytes"},
        {"older content is replaced", Peer::answer(200, "new"), folder / "old.zip", "old and longer", 0,
         "new"},
        {"error status removes the file", Peer::answer(500, "server error page"), folder / "e500.zip", "",
         http500.value(), nullptr},
        {"cut-off body removes the file",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten.."},
         folder / "cut.zip",
         "",
         partial.value(),
         nullptr},
    };
    for (const Case& c : cases) {
        // A new peer for each case, so the service root has to be set again to its port.
        Peer peer([&](const Peer::Request&) { return c.response; });
        useRoot(peer);
        if (!c.existing.empty())
            writeFile(c.target, c.existing);
        WebRequest request;
        request.downloadSdk("lumora-sdk-7.2.0.zip", c.target);
        EXPECT_EQ(request.errorCode().value(), c.error) << c.name;
        if (c.content)
            EXPECT_EQ(readFile(c.target), c.content) << c.name;
        else
            EXPECT_FALSE(pathExists(c.target)) << c.name;
    }
}

// The target is checked before the network is used: both downloads fail with FileWriteFailed and
// the peer has seen no connection that carried a request.
TEST_F(WireTest, UnusableTargetMakesNoRequest) {
    Peer peer([](const Peer::Request&) { return Peer::answer(200, "body"); });
    useRoot(peer);
    TempDir folder;
    writeFile(folder / "plain-file", "x");
    writeFile(folder / "elsewhere", "keep me");
    std::filesystem::create_symlink(folder / "elsewhere", folder / "link.zip");
    // The first target needs a folder where a plain file already stands, so it cannot be made. The
    // second is a link to a file that could be written, and is refused for being a link.
    for (const std::string& target : {folder / "plain-file/below.zip", folder / "link.zip"}) {
        WebRequest request;
        request.downloadSdk("lumora-sdk-7.2.0.zip", target);
        EXPECT_EQ(request.errorCode(), ErrorCode(FileWriteFailed)) << target;
    }
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(readFile(folder / "elsewhere"), "keep me") << "a link at the target is not followed";
}

// The token goes only to the address that was asked for: no redirect carries it, not even one to the same
// host and port.
TEST_F(WireTest, BearerTokenIsSentToNoRedirectTarget) {
    Credentials::setAccessToken("secret-token");
    // Declared before the peer that redirects to it, so it is still there when that peer's thread
    // is joined.
    Peer other([](const Peer::Request&) { return Peer::answer(200, "landed"); });
    // The handler refers to the peer it is being given to. That works because it runs only once a
    // request arrives, and the test sends none before the constructor has returned and the port is
    // known.
    Peer first([&](const Peer::Request& request) -> Peer::Response {
        if (request.target == "/landing")
            return Peer::answer(200, "landed");
        // Three kinds of target: same host and port, same host with another port, and another host
        // name that also leads to the second peer.
        const std::string location = request.target == "/same"         ? first.url("/landing")
                                     : request.target == "/other-port" ? other.url("/landing")
                                                                       : other.url("/landing", "localhost");
        return {"HTTP/1.1 302 Found\r\nLocation: " + location +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    });
    const struct {
        const char* start;
        const Peer* landing;
    } cases[] = {
        {"/same", &first},
        {"/other-port", &other},
        {"/other-host", &other},
    };
    for (const auto& c : cases) {
        WebRequest request;
        request.addAuthorization();
        request.perform(first.url(c.start), RequestMethod::Get, ResponseSink::Memory);
        ASSERT_TRUE(request.isSuccess()) << c.start;
        EXPECT_EQ(request.responseBody(), "landed");
        // The second peer serves two of the cases, so the newest entry is the one that belongs to
        // this case.
        const Peer::Request landed = c.landing->requests().back();
        EXPECT_EQ(landed.target, "/landing");
        EXPECT_EQ(landed.header("Authorization"), "<absent>") << c.start;
        EXPECT_EQ(first.requests().front().header("Authorization"), "Bearer secret-token");
    }
}

TEST_F(WireTest, RedirectToAnotherSchemeIsRefused) {
    TempDir folder;
    writeFile(folder / "local.txt", "local secret");
    Peer peer([&](const Peer::Request&) -> Peer::Response {
        return {"HTTP/1.1 302 Found\r\nLocation: file://" + folder / "local.txt" +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    });
    WebRequest request;
    request.perform(peer.url("/start"), RequestMethod::Get, ResponseSink::Memory);
    // The redirect itself has to fail; a body without the text would not be enough, since an empty
    // answer would pass that check as well.
    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Transfer);
    EXPECT_EQ(request.errorCode().code(), static_cast<std::uint32_t>(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_EQ(request.responseBody().find("local secret"), std::string::npos);
}

// A server that redirects to itself for ever gets 20 redirects, then the request ends with an error instead
// of holding its thread.
TEST_F(WireTest, RedirectLoopEndsWithAnError) {
    // Counted on the peer's thread and read by the test, hence atomic.
    std::atomic<int> requests{0};
    Peer peer([&](const Peer::Request&) -> Peer::Response {
        ++requests;
        return {"HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    });
    WebRequest request;
    request.perform(peer.url("/again"), RequestMethod::Get, ResponseSink::Memory);
    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Transfer);
    EXPECT_EQ(request.errorCode().code(), static_cast<std::uint32_t>(CURLE_TOO_MANY_REDIRECTS));
    // The first request and the 20 redirects that were followed; the 21st redirect is the one
    // refused.
    EXPECT_EQ(requests.load(), 21);
}

TEST_F(WireTest, UntrustedCertificateIsRefused) {
    // The local services over https with a certificate no authority of this machine vouches for.
    const std::string keys = std::string(SDKMANAGER_SOURCE_DIR) + "/localservices/testkey/";
    LocalServices services({"--tls-cert", keys + "tls-test.crt", "--tls-key", keys + "tls-test.key"});
    ASSERT_EQ(services.root().rfind("https://", 0), 0u);
    WebRequest request;
    request.getSdkList();
    EXPECT_EQ(request.errorCode().category(), ErrorCategory::Transfer);
    EXPECT_EQ(request.errorCode().code(), static_cast<std::uint32_t>(CURLE_PEER_FAILED_VERIFICATION));
    // The connection ends during the TLS handshake, before any HTTP answer, so there is neither a
    // status nor a body.
    EXPECT_EQ(request.httpStatus(), 0);
    EXPECT_TRUE(request.responseBody().empty());
}
