// ctest-resource-lock: keyring
// The signed-in account against the local services and the real keyring: sign-in and the user name of the
// profile, the consent decision, the move of an older build's tokens, log-out per environment, and who may
// see upcoming devices.
#include "services/Account.h"
#include "WebRequestTestSupport.h"
#include "services/Credentials.h"
#include "services/WebRequest.h"
#include "storage/CredentialStore.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// The initializer runs before main(), which registers the environment in time for RUN_ALL_TESTS().
// gtest takes ownership of the object, so nothing here deletes it; the variable exists only to
// make the call happen.
const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

// Parses a literal written in a test. The check is not fatal, so a typing mistake fails the case
// with the text shown, but the case still goes on with whatever was parsed.
Json::Value json(const char* text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text;
    return value;
}

// Adds one for each logged request whose method and path both match as whole strings; an entry
// without these fields counts as empty text and does not match.
int countRequests(const Json::Value& log, const std::string& method, const std::string& path) {
    int count = 0;
    for (const Json::Value& entry : log)
        count += entry["method"].asString() == method && entry["path"].asString() == path;
    return count;
}

wxString ssoPage(const LocalServices& services) {
    return wxString::FromUTF8(services.url("/production/sso/sso/embed"));
}

// gtest makes a new fixture for each case, and with it new local services. SetUp() clears the
// stored credentials and then those Credentials holds, since a sign-in of an earlier case could
// otherwise show through either of them.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStoredCredentials();
        Credentials::forget();
    }
    // A real sign-in: ticket from the sign-in form, exchanged by the program, then the profile.
    void signIn() {
        WebRequest request;
        request.exchangeServiceTicket(ssoPage(m_services), wxString::FromUTF8(m_services.signInTicket()));
        // A failed ASSERT leaves only this helper, not the case that called it, so the case goes
        // on and its own checks fail too.
        ASSERT_EQ(request.httpStatus(), 200);
    }
    // Reads the store and not Credentials, so a case can compare the two.
    std::string customerId() { return CredentialStore::load(CredentialStore::CustomerId).ToStdString(); }

    LocalServices m_services;
};

} // namespace

// Compares the store with what Credentials reports. The name is also checked not to be empty,
// because two empty values would match as well.
TEST_F(AccountTest, SignInStoresTheTokensAndTheNameOfTheProfile) {
    signIn();
    EXPECT_FALSE(CredentialStore::load(CredentialStore::AccessToken).empty());
    EXPECT_FALSE(CredentialStore::load(CredentialStore::RefreshToken).empty());
    EXPECT_EQ(customerId(), Credentials::customerId());
    EXPECT_FALSE(CredentialStore::load(CredentialStore::UserName).empty());
    EXPECT_EQ(wxString::FromUTF8(Credentials::userName()), CredentialStore::load(CredentialStore::UserName));
}

TEST_F(AccountTest, UserNameFromTheProfile) {
    signIn();
    const struct {
        const char* profile;
        const char* name;
    } cases[] = {
        {R"({"firstName": "Ada", "lastName": "Lovelace", "primaryEmailAddress": "ada@example.com"})",
         "Ada Lovelace"},
        {R"({"firstName": "Ada", "primaryEmailAddress": "ada@example.com"})", "Ada "},
        {R"({"lastName": "Lovelace", "primaryEmailAddress": "ada@example.com"})", "Lovelace"},
        {R"({"firstName": null, "lastName": null, "primaryEmailAddress": "ada@example.com"})",
         "ada@example.com"},
        {R"({"firstName": 7, "lastName": {"x": 1}, "primaryEmailAddress": "typed@example.com"})",
         "typed@example.com"},
        {R"({"firstName": "J\u00f6rg", "lastName": "\u00c5str\u00f6m"})", "J\xC3\xB6rg \xC3\x85str\xC3\xB6m"},
    };
    for (const auto& c : cases) {
        // Each row replaces the profile of the same signed-in customer. Neighbouring rows expect
        // different names, so a fetch that changed nothing would be noticed.
        m_services.setProfile(customerId(), json(c.profile));
        WebRequest().fetchUserProfile();
        EXPECT_EQ(wxString::FromUTF8(Credentials::userName()), wxString::FromUTF8(c.name)) << c.profile;
        EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), wxString::FromUTF8(c.name)) << c.profile;
    }
}

TEST_F(AccountTest, FailedProfileKeepsTheName) {
    signIn();
    const wxString before = wxString::FromUTF8(Credentials::userName());
    // With an empty name, the comparison at the end could not tell a kept name from a lost one.
    ASSERT_FALSE(before.empty());
    m_services.setNextStatus("/production/account/accountProcessServices/customerAccounts/" + customerId(),
                             500);
    // The profile now carries another name, so an unchanged name shows that nothing was taken from
    // this fetch.
    m_services.setProfile(customerId(), json(R"({"firstName": "Other"})"));
    WebRequest().fetchUserProfile();
    EXPECT_EQ(wxString::FromUTF8(Credentials::userName()), before);
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), before);
}

TEST(AccountRules, ProfileAnswersThatAreNoProfile) {
    // Not a JSON object: the caller keeps the name it has.
    for (const char* body : {"", "not json", "[1, 2]", "\"Ada\"", "{\"firstName\": "}) {
        // Preset for each body, so both the return value and the untouched name are checked, and
        // one body cannot hide what another did.
        std::string name = "kept";
        EXPECT_FALSE(Account::userNameFromProfile(body, name)) << body;
        EXPECT_EQ(name, "kept");
    }
    std::string name = "kept";
    // Unlike the bodies above, an empty object counts as a profile: the call succeeds and
    // overwrites the name.
    EXPECT_TRUE(Account::userNameFromProfile("{}", name));
    EXPECT_EQ(name, "") << "no names and no address give an empty name";
    // Nested deeper than the parser allows: refused, not thrown.
    EXPECT_FALSE(Account::userNameFromProfile(std::string(100000, '[') + std::string(100000, ']'), name));
}

// The request that renews the tokens after a 401. ConsentDecision makes it fail in three ways,
// which lead to different answers.
const char kRenewalPath[] = "/production/auth/oauth/refresh_token/token";

TEST_F(AccountTest, ConsentDecision) {
    signIn();
    // Copied before the rows run, so each of them asks about the same customer whatever a refused
    // renewal does to the stored credentials.
    const std::string id = customerId();
    const std::string consentPath =
        "/production/consent/consentBusinessServices/consents/" + id + "-GLOBAL_PRIVACY_POLICY";
    // Builds a record in which only the state and the customer vary. The row with another customer
    // therefore has a revoked state and is turned down for its reference alone.
    const auto record = [&](const char* state, const std::string& reference) {
        Json::Value value =
            json(R"({"consentTypeId": "GLOBAL_PRIVACY_POLICY", "sourceSystem": "CONSENT_REVOKE_BATCH"})");
        value["state"] = state;
        value["referenceId"] = reference;
        return value;
    };
    // Each row's arrange runs just before its request. The expected answers follow one rule: only
    // a matching revocation record or a clear refusal counts as revoked, while failures of the
    // service or the connection do not.
    const struct {
        const char* why;
        std::function<void()> arrange;
        bool revoked;
    } cases[] = {
        {"no record (404)", [&] { m_services.setConsentRecord(id, Json::Value()); }, false},
        {"revocation batch record", [&] { m_services.setConsentRevoked(id, true); }, true},
        {"record of another customer",
         [&] { m_services.setConsentRecord(id, record("REVOKED", "someone-else")); }, false},
        {"consent given", [&] { m_services.setConsentRecord(id, record("GIVEN", id)); }, false},
        {"server error",
         [&] {
             m_services.setConsentRecord(id, Json::Value());
             m_services.setNextStatus(consentPath, 500);
         },
         false},
        {"service unavailable", [&] { m_services.setNextStatus(consentPath, 503); }, false},
        {"forbidden", [&] { m_services.setNextStatus(consentPath, 403); }, true},
        {"refused, and the renewal refused too",
         [&] {
             // A 401 alone does not settle the matter, as the access token may just be too old;
             // the answer to the renewal does. A 400 there means revoked, while a dropped
             // connection or a 502 in the rows below leaves the consent standing.
             m_services.setNextStatus(consentPath, 401);
             m_services.setNextStatus(kRenewalPath, 400);
         },
         true},
        {"refused, and the renewal unanswered",
         [&] {
             m_services.setNextStatus(consentPath, 401);
             m_services.dropConnection(kRenewalPath);
         },
         false},
        {"refused, and the token service failing",
         [&] {
             m_services.setNextStatus(consentPath, 401);
             m_services.setNextStatus(kRenewalPath, 502);
         },
         false},
    };
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_EQ(WebRequest().isConsentRevoked(wxString::FromUTF8(id)), c.revoked) << c.why;
    }

    // The sign-in and the rows above have filled the log, so it is emptied to count the requests
    // of the next call alone.
    m_services.clearRequestLog();
    EXPECT_FALSE(WebRequest().isConsentRevoked(wxString()));
    EXPECT_EQ(m_services.requestLog().size(), 0u) << "no request without a customer id";
}

TEST_F(AccountTest, ConsentWithoutNetworkIsNotARevocation) {
    // Points the program at a local port where nothing is expected to listen, so the connection
    // fails and the status stays 0.
    setenv("SDKMANAGER_SERVICE_ROOT", "http://127.0.0.1:1", 1);
    WebRequest request;
    EXPECT_FALSE(request.isConsentRevoked("1234567890"));
    EXPECT_EQ(request.httpStatus(), 0);
    // The variable belongs to the whole process, so it is set back. The checks above are not
    // fatal, which is why this line is reached even when they fail.
    setenv("SDKMANAGER_SERVICE_ROOT", m_services.root().c_str(), 1);
}

// Tests the rule by itself, without a network. The first row shows that the sample record is
// enough for a revocation, so where the same record gives false, the status or the surrounding
// array is the reason.
TEST(AccountRules, ConsentAnswers) {
    const std::string revoked = R"({"consentTypeId": "GLOBAL_PRIVACY_POLICY", "referenceId": "42",
                                    "sourceSystem": "CONSENT_REVOKE_BATCH", "state": "REVOKED"})";
    const struct {
        long status;
        std::string body;
        bool revoked;
    } cases[] = {
        {200, revoked, true},
        {201, revoked, false}, // successful, but only a 200 answer is read
        {200, "not json", false},
        {200, "[" + revoked + "]", false},
        {200, R"({"consentTypeId": 1, "referenceId": 42, "sourceSystem": [], "state": {}})", false},
        {404, "", false},
        {401, "", true},
        {403, "", true},
        {400, "", true},
        {500, revoked, false}, // a server failure says nothing about the consent
        {503, "", false},
        {408, "", false},
        {429, "", false},
        {0, "", false}, // no answer at all: offline
    };
    for (const auto& c : cases)
        EXPECT_EQ(Account::isConsentRevokedAnswer(c.status, c.body, "42"), c.revoked)
            << c.status << " " << c.body;
}

namespace {

// An older build kept the tokens in the configuration file. The file is written before the settings are first
// read in this case (each case starts with new settings in an empty home).
class Migration : public ::testing::Test {
protected:
    // An empty token leaves its line out altogether: with "" and "no-longer-valid" the file holds
    // just the refresh token and the user name.
    void writeLegacy(const std::string& access, const std::string& refresh) {
        std::string text;
        if (!access.empty())
            text += "Tarvex.Lumora.SdkManager.accessToken=" + access + "\n";
        if (!refresh.empty())
            text += "Tarvex.Lumora.SdkManager.refreshToken=" + refresh + "\n";
        text += "Tarvex.Lumora.SdkManager.userName=Old Name\n";
        writeFile(isolateHome() + "/.Tarvex/Lumora/sdkmanager-config.ini", text);
        PersistedSettings& settings = PersistedSettings::instance();
        wxString a, r;
        settings.getLegacyTokens(a, r);
        ASSERT_EQ(a.ToStdString(), access) << "the legacy file must be read by a fresh settings object";
        // Only the legacy entries count: nothing of an earlier case in the keyring.
        CredentialStore::clear();
    }
    // Reads what the settings object still holds, not the file; LegacyTokensMoveToTheKeyring
    // checks the file as well.
    void legacy(std::string& access, std::string& refresh) {
        wxString a, r;
        PersistedSettings::instance().getLegacyTokens(a, r);
        access = a.ToStdString();
        refresh = r.ToStdString();
    }

    LocalServices m_services;
};

} // namespace

TEST_F(Migration, LegacyTokensMoveToTheKeyring) {
    // Signs in at the service directly, so the old tokens are ones it knows and can renew, while
    // the program itself has not stored any.
    const LocalServices::Tokens old = m_services.signIn("production");
    writeLegacy(old.accessToken, old.refreshToken);
    Account::migrateLegacyCredentials();

    EXPECT_FALSE(CredentialStore::load(CredentialStore::AccessToken).empty());
    // A different refresh token shows that the old one was exchanged for new tokens and not just
    // copied. The customer stays the same.
    EXPECT_NE(CredentialStore::load(CredentialStore::RefreshToken).ToStdString(), old.refreshToken);
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId).ToStdString(), old.customerId);
    std::string access, refresh;
    legacy(access, refresh);
    EXPECT_EQ(access, "") << "revoked at the service, so removed";
    EXPECT_EQ(refresh, "");
    EXPECT_EQ(countRequests(m_services.requestLog(), "POST", "/production/auth/api/oauth/revoke"), 1);
    // The prefix is shared by all three lines of the legacy file, so the old user name must be
    // gone as well as both tokens.
    const std::string config = readFile(isolateHome() + "/.Tarvex/Lumora/sdkmanager-config.ini");
    EXPECT_EQ(config.find("Tarvex.Lumora.SdkManager"), std::string::npos) << config;
}

// The service never issued this token, so no sign-in can come of it; the entry must still go and
// the keyring stay without an access token.
TEST_F(Migration, RefusedRefreshTokenIsRemovedAnyway) {
    writeLegacy("", "no-longer-valid");
    Account::migrateLegacyCredentials();
    std::string access, refresh;
    legacy(access, refresh);
    EXPECT_EQ(refresh, "");
    EXPECT_TRUE(CredentialStore::load(CredentialStore::AccessToken).empty());
}

struct RevocationCase {
    int status;
    bool removed;
};

// gtest finds this function through the namespace of its argument, so it has to stay in the same
// one as RevocationCase; otherwise failures would show the raw bytes of the struct.
void PrintTo(const RevocationCase& c, std::ostream* out) {
    *out << "status " << c.status;
}

// Migration already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MigrationRevocation : public Migration, public ::testing::WithParamInterface<RevocationCase> {};

TEST_P(MigrationRevocation, AccessTokenStaysUntilTheServiceTookItBack) {
    // With no refresh token in the file, the outcome depends on the answer to the revocation
    // alone.
    writeLegacy("old-access", "");
    m_services.setNextStatus("/production/auth/api/oauth/revoke", GetParam().status);
    Account::migrateLegacyCredentials();
    std::string access, refresh;
    legacy(access, refresh);
    EXPECT_EQ(access.empty(), GetParam().removed);
}

// After 204 and 400 the entry is removed, after 500 and 401 it stays. The status becomes the end
// of the test's name, which has to be unique, so a status can appear only once in this list.
INSTANTIATE_TEST_SUITE_P(Status, MigrationRevocation,
                         ::testing::Values(RevocationCase{204, true}, RevocationCase{400, true},
                                           RevocationCase{500, false}, RevocationCase{401, false}),
                         [](const auto& info) { return std::to_string(info.param.status); });

TEST_F(AccountTest, LogoutInTestLeavesProductionSignedIn) {
    PersistedSettings& settings = PersistedSettings::instance();
    // The order matters: Test comes last and is therefore the environment that logout() below
    // works on. Each value contains its location, so a value stored under the wrong environment
    // would be seen.
    for (int location : {LocationProduction, LocationTest}) {
        settings.setServerEnvironment(location);
        CredentialStore::save(CredentialStore::AccessToken, wxString::Format("access-%d", location));
        CredentialStore::save(CredentialStore::RefreshToken, wxString::Format("refresh-%d", location));
        CredentialStore::save(CredentialStore::CustomerId, wxString::Format("customer-%d", location));
        CredentialStore::save(CredentialStore::UserName, wxString::Format("name-%d", location));
    }
    // Set so that the check for an empty hash after the log-out has something to prove.
    settings.setAgreementHash("0123456789ABCDEF0123456789ABCDEF");

    Account::logout();
    EXPECT_TRUE(CredentialStore::load(CredentialStore::AccessToken).empty());
    EXPECT_TRUE(CredentialStore::load(CredentialStore::RefreshToken).empty());
    EXPECT_TRUE(CredentialStore::load(CredentialStore::CustomerId).empty());
    EXPECT_TRUE(CredentialStore::load(CredentialStore::UserName).empty());
    EXPECT_TRUE(settings.getAgreementHash().empty());
    EXPECT_TRUE(Credentials::accessToken().empty()) << "nothing of the old sign-in stays in memory";

    // load() answers for the environment set at the moment, so the same four keys, found empty
    // above, must now give the production values again.
    settings.setServerEnvironment(LocationProduction);
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken),
              wxString::Format("access-%d", LocationProduction));
    EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken),
              wxString::Format("refresh-%d", LocationProduction));
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId),
              wxString::Format("customer-%d", LocationProduction));
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName),
              wxString::Format("name-%d", LocationProduction));
}

TEST(AccountRules, UpcomingAccess) {
    isolateHome();
    PersistedSettings& settings = PersistedSettings::instance();
    Account& account = Account::instance();
    // Outside production there is access even without the flag; in production the flag decides.
    // The rows with the flag set make sure that it does not take access away elsewhere.
    const struct {
        int location;
        bool flag;
        bool access;
    } cases[] = {
        {LocationProduction, false, false}, {LocationStage, false, true}, {LocationTest, false, true},
        {LocationProduction, true, true},   {LocationStage, true, true},
    };
    for (const auto& c : cases) {
        settings.setServerEnvironment(c.location);
        account.setUpcomingAccess(c.flag);
        EXPECT_EQ(account.hasUpcomingAccess(), c.access) << c.location << " " << c.flag;
    }
    settings.setServerEnvironment(LocationProduction);
}
