// Sign-in, tokens, profile and consent of the local services, spoken to over HTTP as the program does.

#include "support/LocalServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using SdkManager::Testing::LocalServices;

namespace {

// Starts fresh local services in each test and follows the sign-in chain over HTTP: the embed page
// issues a ticket, the ticket endpoint turns it into an access token, a refresh token and a
// customer id, and these open the device, font, account and consent addresses. The first path
// segment names the environment, and tickets and tokens hold only within theirs. signInTicket and
// signIn shorten the chain for tests that need just its result. exchangeBody joins its values
// without encoding them, so a value holding & or % must be encoded by the caller.
std::string exchangeBody(const std::string& ticket, const std::string& serviceUrl,
                         const std::string& clientId = LocalServices::clientId) {
    return "grant_type=service_ticket&client_id=" + clientId + "&service_ticket=" + ticket +
           "&service_url=" + serviceUrl;
}

// The headers the program sends with a ticket exchange.
const std::vector<std::string> exchangeHeaders = {"Accept-Encoding: en_US", "Accept-Charset: UTF-8"};

// The version is part of the query because the address answers 400 without it even for a valid
// token. With it in place, the status shows what the token and the headers did.
std::string deviceList(const std::string& environment) {
    return "/" + environment + "/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16";
}

} // namespace

TEST(LocalServicesSignIn, FormPostsBackToItsOwnAddressAndAValidPairRedirectsWithATicket) {
    LocalServices services;
    const std::string page = "/test/sso/sso/embed?clientId=LumoraSdkManager&locale=en";
    auto form = services.get(page);
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("method=\"post\""), std::string::npos);
    // The form keeps the query of the page it was loaded from, so clientId and locale survive the
    // post. Inside the HTML attribute the & has to appear as &amp;.
    EXPECT_NE(form.body.find("action=\"/test/sso/sso/embed?clientId=LumoraSdkManager&amp;locale=en\""),
              std::string::npos);
    EXPECT_NE(form.body.find("name=\"username\""), std::string::npos);
    EXPECT_NE(form.body.find("name=\"password\""), std::string::npos);

    auto signedIn = services.postForm(page, "username=developer%40example.com&password=lumora");
    EXPECT_EQ(signedIn.status, 303);
    const std::string location = signedIn.headers["location"];
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // ticket text after ST- differs from run to run and is left open.
    EXPECT_EQ(location.rfind(services.root() + "/test/sso/sso/embed?ticket=ST-", 0), 0u) << location;

    auto wrong = services.postForm(page, "username=developer%40example.com&password=lumora2");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.headers.count("location"), 0u);
    EXPECT_NE(wrong.body.find("incorrect"), std::string::npos);

    // The page links the login style sheet it is given, but only the one of the developer site.
    const std::string css = "%2Fproduction%2Fdeveloper%2Fdownloads%2Flumora%2Fsdk-manager-login.css";
    // The address is itself a value inside a query, so its colons and slashes are written as %3A
    // and %2F. It carries the port because the services of each test may listen on a different
    // one.
    const std::string own = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(services.port()) + css;
    EXPECT_NE(services.get(page + "&cssUrl=" + own).body.find("rel=\"stylesheet\""), std::string::npos);
    EXPECT_EQ(services.get(page + "&cssUrl=http%3A%2F%2F127.0.0.1.example.net" + css).body.find("stylesheet"),
              std::string::npos);
    auto styleSheet = services.get("/production/developer/downloads/lumora/sdk-manager-login.css");
    EXPECT_EQ(styleSheet.status, 200);
    EXPECT_EQ(styleSheet.headers["content-type"].rfind("text/css", 0), 0u);

    // The page belongs to the SDK Manager; another client is turned away.
    EXPECT_EQ(services.get("/test/sso/sso/embed?clientId=Other").status, 400);
}

TEST(LocalServicesSignIn, AccountOptionReplacesTheDefaultAccount) {
    // Only the first colon separates address and password; the password here is
    // s3cret:with:colons.
    LocalServices services({"--account", "jane.doe@example.com:s3cret:with:colons"});
    EXPECT_NO_THROW(services.signInTicket("production", "jane.doe@example.com", "s3cret:with:colons"));
    // Without an explicit account signInTicket uses the default one, which the option has
    // replaced, so no ticket can be had.
    EXPECT_THROW(services.signInTicket("production"), std::runtime_error);
}

TEST(LocalServicesTokens, TicketIsExchangedOnceOnlyForThePageAndEnvironmentThatIssuedIt) {
    LocalServices services;
    const std::string ticket = services.signInTicket("stage");
    const std::string stagePage = services.root() + "/stage/sso/sso/embed";
    struct Case {
        const char* what;
        std::string address;
        std::string body;
        long status;
    };
    // The first row moves the address and the service URL to production together, so they agree
    // with each other and only the ticket's origin in stage is wrong. The last row sends a ticket
    // grant to the refresh address. An unknown client is told apart from the other mistakes by 401
    // instead of 400.
    const Case refused[] = {
        {"other environment", "/production/auth/oauth/service_ticket/token",
         exchangeBody(ticket, services.root() + "/production/sso/sso/embed"), 400},
        {"other service URL", "/stage/auth/oauth/service_ticket/token",
         exchangeBody(ticket, services.root() + "/stage/sso/other"), 400},
        {"unknown client", "/stage/auth/oauth/service_ticket/token",
         exchangeBody(ticket, stagePage, "SOMEONE"), 401},
        {"grant of the other address", "/stage/auth/oauth/refresh_token/token",
         exchangeBody(ticket, stagePage), 400},
    };
    for (const Case& c : refused)
        EXPECT_EQ(services.postForm(c.address, c.body, exchangeHeaders).status, c.status) << c.what;

    // None of the refused attempts used the ticket up.
    auto granted = services.postForm("/stage/auth/oauth/service_ticket/token",
                                     exchangeBody(ticket, stagePage), exchangeHeaders);
    ASSERT_EQ(granted.status, 200) << granted.body;
    Json::Value answer = LocalServices::parseJson(granted.body);
    for (const char* member : {"access_token", "refresh_token", "customerId"})
        EXPECT_TRUE(answer[member].isString() && !answer[member].asString().empty()) << member;

    // The request is the same as the granted one down to the headers, so the only reason left for
    // refusing it is that the ticket is spent.
    auto replay = services.postForm("/stage/auth/oauth/service_ticket/token", exchangeBody(ticket, stagePage),
                                    exchangeHeaders);
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(LocalServices::parseJson(replay.body)["error"].asString(), "invalid_grant");
}

TEST(LocalServicesTokens, ServiceUrlMayBeFormEncodedAsTheProgramSendsIt) {
    LocalServices services;
    const std::string ticket = services.signInTicket("production");
    // Decoded, this is the address of the page that issued the ticket. The services must decode
    // the form value before comparing it, or the exchange would fail as with a wrong service URL.
    const std::string encodedPage =
        "http%3A%2F%2F127.0.0.1%3A" + std::to_string(services.port()) + "%2Fproduction%2Fsso%2Fsso%2Fembed";
    auto granted = services.postForm("/production/auth/oauth/service_ticket/token",
                                     exchangeBody(ticket, encodedPage), exchangeHeaders);
    EXPECT_EQ(granted.status, 200) << granted.body;
}

TEST(LocalServicesTokens, TokenEndpointOnlyTakesFormBodies) {
    LocalServices services;
    const std::string ticket = services.signInTicket("production");
    // The body is a valid exchange and only the content type is wrong, so 415 can come from
    // nothing but the header.
    auto json = services.request("POST", "/production/auth/oauth/service_ticket/token",
                                 exchangeBody(ticket, services.root() + "/production/sso/sso/embed"),
                                 {"Content-Type: application/json"});
    EXPECT_EQ(json.status, 415);
    EXPECT_EQ(services.get("/production/auth/oauth/service_ticket/token").status, 405);
}

TEST(LocalServicesTokens, RefreshIssuesNewTokensAndRetiresTheOldRefreshToken) {
    LocalServices services;
    auto first = services.signIn("production");
    // The same body is sent twice: the first use succeeds and retires the refresh token in it, so
    // the second one further down gets 400.
    const std::string body = "grant_type=refresh_token&refresh_token=" + first.refreshToken +
                             "&client_id=" + LocalServices::clientId;
    auto refreshed = services.postForm("/production/auth/oauth/refresh_token/token", body);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    Json::Value answer = LocalServices::parseJson(refreshed.body);
    EXPECT_NE(answer["access_token"].asString(), first.accessToken);
    EXPECT_NE(answer["refresh_token"].asString(), first.refreshToken);
    EXPECT_EQ(answer["customerId"].asString(), first.customerId);

    // Differing from the old token is not enough, so the new access token is also used on an
    // address that requires one.
    EXPECT_EQ(
        services
            .get(deviceList("production"),
                 {"Accept: application/json", "Authorization: Bearer " + answer["access_token"].asString()})
            .status,
        200);
    EXPECT_EQ(services.postForm("/production/auth/oauth/refresh_token/token", body).status, 400);
    // Tokens of one environment are unknown to another.
    const std::string stageBody =
        "grant_type=refresh_token&refresh_token=" + answer["refresh_token"].asString() +
        "&client_id=" + LocalServices::clientId;
    // The refresh token sent here is the new, still unused one. With the old one the 400 would
    // prove nothing about environments, since that token is already retired.
    EXPECT_EQ(services.postForm("/stage/auth/oauth/refresh_token/token", stageBody).status, 400);
}

TEST(LocalServicesTokens, KeepRefreshTokensAnswersWithTheSameRefreshToken) {
    LocalServices services({"--keep-refresh-tokens"});
    auto first = services.signIn("test");
    const std::string body = "grant_type=refresh_token&refresh_token=" + first.refreshToken +
                             "&client_id=" + LocalServices::clientId;
    // The second round is the one that counts: it shows that the first left the token valid.
    // Without the option the second request would get 400.
    for (int i = 0; i < 2; ++i) {
        auto refreshed = services.postForm("/test/auth/oauth/refresh_token/token", body);
        ASSERT_EQ(refreshed.status, 200);
        EXPECT_EQ(LocalServices::parseJson(refreshed.body)["refresh_token"].asString(), first.refreshToken);
    }
}

TEST(LocalServicesTokens, RevocationAnswers204OnceAnd400ForUnknownTokens) {
    LocalServices services;
    auto tokens = services.signIn("production");
    // The token to revoke travels in the form body and no Authorization header is sent.
    EXPECT_EQ(
        services.postForm("/production/auth/api/oauth/revoke", "access_token=" + tokens.accessToken).status,
        204);
    EXPECT_EQ(
        services.postForm("/production/auth/api/oauth/revoke", "access_token=" + tokens.accessToken).status,
        400);
    EXPECT_EQ(services.postForm("/production/auth/api/oauth/revoke", "access_token=AT-never-issued").status,
              400);
    // Revocation takes effect at once: the token that signIn delivered no longer opens the device
    // list.
    EXPECT_EQ(services
                  .get(deviceList("production"),
                       {"Accept: application/json", "Authorization: Bearer " + tokens.accessToken})
                  .status,
              401);
}

TEST(LocalServicesAuthorisation, DeviceListNeedsAValidBearerTokenOfTheSameEnvironment) {
    LocalServices services;
    auto production = services.signIn("production");
    auto stage = services.signIn("stage");
    struct Case {
        const char* what;
        std::vector<std::string> headers;
        long status;
    };
    // Each refused row departs from the valid request in one respect. The Basic row, for instance,
    // carries a good token, so only its scheme can be the cause, and the row without Accept gets
    // 406 because its token passes. The scheme name is compared without regard to case, as HTTP
    // requires.
    const Case cases[] = {
        {"no token", {"Accept: application/json"}, 401},
        {"empty token", {"Accept: application/json", "Authorization: Bearer "}, 401},
        {"wrong token", {"Accept: application/json", "Authorization: Bearer AT-wrong"}, 401},
        {"other scheme", {"Accept: application/json", "Authorization: Basic " + production.accessToken}, 401},
        {"token of stage", {"Accept: application/json", "Authorization: Bearer " + stage.accessToken}, 401},
        {"valid", {"Accept: application/json", "Authorization: Bearer " + production.accessToken}, 200},
        {"valid, scheme in lower case",
         {"Accept: application/json", "Authorization: bearer " + production.accessToken},
         200},
        {"no Accept", {"Authorization: Bearer " + production.accessToken}, 406},
    };
    for (const Case& c : cases) {
        auto reply = services.get(deviceList("production"), c.headers);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // HTTP requires a 401 to name the scheme it expects, so each of these replies must carry a
        // challenge that starts with Bearer.
        if (c.status == 401) {
            EXPECT_EQ(reply.headers["www-authenticate"].rfind("Bearer", 0), 0u) << c.what;
        }
    }
    // Token and Accept are those of the valid row, which leaves the missing query as the only
    // cause of the 400.
    EXPECT_EQ(services
                  .get("/production/api/lmr-product-onboarding/devices",
                       {"Accept: application/json", "Authorization: Bearer " + production.accessToken})
                  .status,
              400)
        << "the program's version is part of the request";
}

TEST(LocalServicesAuthorisation, ExpiredTokensAreRefusedUntilRefreshed) {
    LocalServices services;
    auto tokens = services.signIn("production");
    // One address each for the device list, the font list, the details of a device and a font
    // file, so that expiry is seen to hold for all of them and not just for the lists.
    const std::vector<std::string> paths = {
        deviceList("production"),
        "/production/api/lmr-product-onboarding/fonts",
        "/production/api/lmr-product-onboarding/devices/LM-2001-A/lmrInfo",
        "/production/api/lmr-product-onboarding/fonts/font?fontName=LumoraSans-14",
    };
    auto fetch = [&](const std::string& path, const std::string& token) {
        return services.get(path, {"Accept: application/json", "Authorization: Bearer " + token}).status;
    };
    // Every address has to answer 200 first, otherwise a 401 after the expiry could have another
    // cause.
    for (const std::string& path : paths)
        EXPECT_EQ(fetch(path, tokens.accessToken), 200) << path;

    services.expireTokens();
    for (const std::string& path : paths)
        EXPECT_EQ(fetch(path, tokens.accessToken), 401) << path;

    // Expiry ends the access token but not the refresh token, so a new access token can be had
    // without signing in again.
    auto refreshed = services.postForm("/production/auth/oauth/refresh_token/token",
                                       "grant_type=refresh_token&refresh_token=" + tokens.refreshToken +
                                           "&client_id=" + LocalServices::clientId);
    ASSERT_EQ(refreshed.status, 200);
    for (const std::string& path : paths)
        EXPECT_EQ(fetch(path, LocalServices::parseJson(refreshed.body)["access_token"].asString()), 200)
            << path;
}

TEST(LocalServicesAccount, ProfileOfTheTokensCustomerWithTheClientHeader) {
    LocalServices services;
    auto tokens = services.signIn("production");
    const std::string path =
        "/production/account/accountProcessServices/customerAccounts/" + tokens.customerId;
    const std::string bearer = "Authorization: Bearer " + tokens.accessToken;
    const std::string client = std::string("x-tarvex-client-id: ") + LocalServices::clientId;

    auto profile = services.get(path, {bearer, client});
    ASSERT_EQ(profile.status, 200);
    Json::Value answer = LocalServices::parseJson(profile.body);
    EXPECT_EQ(answer["firstName"].asString(), "Dana");
    EXPECT_EQ(answer["lastName"].asString(), "Developer");
    EXPECT_EQ(answer["primaryEmailAddress"].asString(), "developer@example.com");

    // Three refusals with three statuses: 400 without the client header, 401 without a token, and
    // 403 when a valid token asks for the account of another customer.
    EXPECT_EQ(services.get(path, {bearer}).status, 400) << "client header missing";
    EXPECT_EQ(services.get(path, {client}).status, 401);
    EXPECT_EQ(
        services
            .get("/production/account/accountProcessServices/customerAccounts/someone-else", {bearer, client})
            .status,
        403);

    // A profile without names, for the rule that falls back to the address.
    Json::Value bare(Json::objectValue);
    // The two names are missing in different ways: firstName is present but null, lastName is left
    // out altogether. Both must reach the caller unchanged, as the checks below show.
    bare["firstName"] = Json::Value();
    bare["primaryEmailAddress"] = "developer@example.com";
    services.setProfile(tokens.customerId, bare);
    answer = LocalServices::parseJson(services.get(path, {bearer, client}).body);
    EXPECT_TRUE(answer["firstName"].isNull());
    EXPECT_FALSE(answer.isMember("lastName"));
}

TEST(LocalServicesAccount, ConsentIsUnknownUntilACustomerIsRevoked) {
    LocalServices services;
    auto tokens = services.signIn("stage");
    // A consent record is addressed by the customer id and the consent type joined with a hyphen.
    // The answer gives the two parts back separately, as referenceId and consentTypeId.
    const std::string path =
        "/stage/consent/consentBusinessServices/consents/" + tokens.customerId + "-GLOBAL_PRIVACY_POLICY";
    const std::vector<std::string> headers = {"Accept: application/json",
                                              "Authorization: Bearer " + tokens.accessToken,
                                              std::string("x-tarvex-client-id: ") + LocalServices::clientId};
    // The token is valid here, so 404 means that there is no record for this customer and not that
    // access was refused.
    EXPECT_EQ(services.get(path, headers).status, 404);

    services.setConsentRevoked(tokens.customerId);
    auto revoked = services.get(path, headers);
    ASSERT_EQ(revoked.status, 200);
    Json::Value record = LocalServices::parseJson(revoked.body);
    EXPECT_EQ(record["consentTypeId"].asString(), "GLOBAL_PRIVACY_POLICY");
    EXPECT_EQ(record["referenceId"].asString(), tokens.customerId);
    EXPECT_EQ(record["sourceSystem"].asString(), "CONSENT_REVOKE_BATCH");
    EXPECT_EQ(record["state"].asString(), "REVOKED");

    // Taking the revocation back removes the record instead of giving it another state, so the
    // answer is 404 as at the start.
    services.setConsentRevoked(tokens.customerId, false);
    EXPECT_EQ(services.get(path, headers).status, 404);

    // There is no record at this point, and a valid token has just received 404. An expired one
    // gets 401 for the same address, so the token is judged before the record is looked up.
    services.expireTokens();
    EXPECT_EQ(services.get(path, headers).status, 401);
}
