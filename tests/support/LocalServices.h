#pragma once

#include <json/json.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace SdkManager::Testing {

// Runs sdkmanager-localservices for the length of a test.
//
//   LocalServices services;                       // starts it on a free port and waits until it answers
//   services.root();                              // "http://127.0.0.1:PORT"
//   services.setNextStatus("/production/api/lmr-product-onboarding/devices", 500);
//   auto tokens = services.signIn("production");  // a real sign-in: form, ticket, token exchange
//   Json::Value log = services.requestLog();      // what the server received (secrets masked)
//
// The constructor sets SDKMANAGER_SERVICE_ROOT in this process's environment, so the program's requests
// go to this server; the destructor stops the server and restores the variable. Extra command-line
// arguments (see `sdkmanager-localservices --help`) go to the server, for example {"--offer-update",
// "1.0.17"} or {"--tls-cert", path, "--tls-key", path} (requests made here then trust that certificate).
// Control helpers throw std::runtime_error when the server refuses them, so a broken test setup shows.
//
// Paths for faults are decoded request paths without query; a trailing "*" matches every path with
// that start. The default account is developer@example.com / lumora.
class LocalServices {
public:
    struct Reply {
        long status = 0;  // 0 when no answer came (see curlCode)
        int curlCode = 0; // libcurl's result: 0, or the transfer error
        std::string body;
        std::map<std::string, std::string> headers; // names in lower case
    };

    struct Tokens {
        std::string accessToken;
        std::string refreshToken;
        std::string customerId;
    };

    static constexpr const char* defaultUser = "developer@example.com";
    static constexpr const char* defaultPassword = "lumora";
    static constexpr const char* clientId = "NRH_BUO_AZZPNTX";

    // Percent-encoding as form values and URL arguments go on the wire: everything but letters, digits
    // and "-._~" as %XX with upper-case digits.
    static std::string formEscape(const std::string& text);
    // The JSON value of the text, or a null value when it is not JSON.
    static Json::Value parseJson(const std::string& text);

    explicit LocalServices(std::vector<std::string> extraArguments = {});
    ~LocalServices();
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    const std::string& root() const { return m_root; }
    int port() const { return m_port; }
    // root() + path for a path starting with "/"; anything else is returned as it is.
    std::string url(const std::string& pathOrUrl) const;

    // Plain HTTP exchanges with the server. Redirects are not followed. `headers` are "Name: value" lines.
    Reply request(const std::string& method, const std::string& pathOrUrl,
                  const std::string& body = std::string(),
                  const std::vector<std::string>& headers = {}) const;
    Reply get(const std::string& pathOrUrl, const std::vector<std::string>& headers = {}) const;
    Reply head(const std::string& pathOrUrl) const;
    // A form POST (application/x-www-form-urlencoded).
    Reply postForm(const std::string& pathOrUrl, const std::string& body,
                   const std::vector<std::string>& headers = {}) const;

    // Sign-in as a user would: post the sign-in form and return the ticket of the redirect.
    std::string signInTicket(const std::string& environment = "production",
                             const std::string& user = defaultUser,
                             const std::string& password = defaultPassword) const;
    // Ticket and token exchange; throws when either fails.
    Tokens signIn(const std::string& environment = "production") const;

    // Test controls.
    void setNextStatus(const std::string& path, int status, int count = 1);
    void dropConnection(const std::string& path, int count = 1);
    void truncateBody(const std::string& path, int count = 1);
    // A chunked 200 body that does not end until the client goes away.
    void endlessBody(const std::string& path, int count = 1);
    // The real answer, at bytesPerSecond.
    void dripBody(const std::string& path, int bytesPerSecond, int count = 1);
    // A 302 to the location (a path on this server, or any address).
    void redirect(const std::string& path, const std::string& location, int count = 1);
    void setLatency(int milliseconds, const std::string& path = "*");
    void expireTokens();
    void setAgreementDate(const std::string& date); // the page then says "Updated <date>"
    void setAgreementHtml(const std::string& html);
    void setConsentRevoked(const std::string& customerId, bool revoked = true);
    void setConsentRecord(const std::string& customerId, const Json::Value& record); // null removes it
    void setProfile(const std::string& customerId, const Json::Value& profile);
    void offerUpdate(const std::string& version);
    void setUpcomingInProduction(bool on);
    void reviseDevice(const std::string& name);
    void reviseFont(const std::string& name);
    void reset();
    Json::Value requestLog() const; // array of {method, target, path, headers, body, outcome}
    void clearRequestLog();

    // Any control by name, for those without a helper; throws unless the answer is 200.
    void control(const std::string& name, const Json::Value& body) const;

private:
    void start(const std::vector<std::string>& arguments);
    void stop();

    pid_t m_pid = -1;
    std::string m_root;
    int m_port = 0;
    std::string m_caFile;
    bool m_hadRoot = false;
    std::string m_previousRoot;
};

} // namespace SdkManager::Testing
