// Test controls of the local services: injected statuses and faults, agreement changes, the request log
// and its masking of secrets, reset, HTTPS and the documented command line.

#include "support/LocalServices.h"
#include "support/TempDir.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using SdkManager::Testing::LocalServices;
using SdkManager::Testing::TempDir;

namespace {

const std::string sdkList = "/production/developer/downloads/lumora/sdks/sdks.json";
const std::string agreementPage = "/production/developer/downloads/lumora/sdks/agreement.html";

std::string jsonText(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

// Runs the command through the shell and collects its standard output only. The exit status is
// dropped. If the pipe cannot be opened, the result is empty and the caller's searches fail.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    // pclose also waits for the command to end, so no child process is left behind.
    pclose(pipe);
    return output;
}

} // namespace

TEST(LocalServicesFaults, StatusAppliesToTheNextRequestsOfThatPathOnly) {
    LocalServices services;
    // The count of 2 is used up by requests for this path only. The agreement page in between
    // takes none of it, then come two replies with 503 and the third request is normal again.
    services.setNextStatus(sdkList, 503, 2);
    EXPECT_EQ(services.get(agreementPage).status, 200) << "another path is not touched";
    EXPECT_EQ(services.get(sdkList).status, 503);
    EXPECT_EQ(services.get(sdkList).status, 503);
    EXPECT_EQ(services.get(sdkList).status, 200);

    // The trailing "*" matches every path with this beginning, and -1 keeps the status in force
    // for any number of requests until reset.
    services.setNextStatus("/production/developer/*", 500, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(services.get(agreementPage).status, 500);
    services.reset();
    EXPECT_EQ(services.get(agreementPage).status, 200);
}

TEST(LocalServicesFaults, DroppedConnectionAndTruncatedBodyAreTransferErrors) {
    LocalServices services;
    const std::string archive = "/production/developer/downloads/lumora/sdks/lumora-sdk-lin-8.1.1.zip";
    // Fetched before any fault is set, as the reference for the length and bytes below.
    const auto whole = services.get(archive);
    ASSERT_EQ(whole.status, 200);

    services.dropConnection(archive);
    auto dropped = services.get(archive);
    // The connection closes before any reply, so there is no status line to read and the status
    // stays 0.
    EXPECT_EQ(dropped.status, 0);
    EXPECT_EQ(dropped.curlCode, CURLE_GOT_NOTHING);

    services.truncateBody(archive);
    auto truncated = services.get(archive);
    EXPECT_EQ(truncated.curlCode, CURLE_PARTIAL_FILE);
    // The head still announces the full length. The shortfall against it is what lets curl
    // recognise the body as incomplete.
    EXPECT_EQ(truncated.headers["content-length"], std::to_string(whole.body.size()));
    EXPECT_LT(truncated.body.size(), whole.body.size());

    EXPECT_EQ(services.get(archive).body, whole.body) << "each fault was for one request";
}

TEST(LocalServicesFaults, ControlsRefuseWhatTheyCannotDo) {
    LocalServices services;
    // A well-formed object that lacks only the path, so the refusal comes from the missing field
    // and not from bad JSON.
    Json::Value noPath(Json::objectValue);
    noPath["status"] = 500;
    EXPECT_THROW(services.control("status", noPath), std::runtime_error);
    EXPECT_THROW(services.setNextStatus(sdkList, 42), std::runtime_error);
    // The version becomes part of the archive's file name, so text with path steps is refused.
    EXPECT_THROW(services.offerUpdate("../1.0.17"), std::runtime_error);
    EXPECT_THROW(services.control("no-such-control", Json::Value(Json::objectValue)), std::runtime_error);
    // control() takes a Json::Value and cannot send broken text, so the raw request is used here,
    // and its status can be read directly.
    EXPECT_EQ(services.request("POST", "/__control/status", "not json").status, 400);
}

TEST(LocalServicesAgreement, DisclaimerLineFollowsTheControl) {
    LocalServices services;
    // Left open after "Updated " so that each check can append its own date and the closing tag.
    const std::string marker = "<p class=\"disclaimer\">Updated ";
    auto page = services.get(agreementPage);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(marker + "May 14, 2024</p>"), std::string::npos);
    EXPECT_NE(page.headers["content-type"].find("text/html"), std::string::npos);

    services.setAgreementDate("June 2, 2025");
    EXPECT_NE(services.get(agreementPage).body.find(marker + "June 2, 2025</p>"), std::string::npos);
    // Both developer sites publish the same page.
    EXPECT_NE(
        services.get("/preview/developer/downloads/lumora/sdks/agreement.html").body.find("June 2, 2025"),
        std::string::npos);

    // This control replaces the whole page, including the date line set before. The reset below
    // brings back the default page with its original date.
    services.setAgreementHtml("<html>no marker</html>");
    EXPECT_EQ(services.get(agreementPage).body, "<html>no marker</html>");
    services.reset();
    EXPECT_NE(services.get(agreementPage).body.find(marker + "May 14, 2024</p>"), std::string::npos);
}

TEST(LocalServicesLog, RecordsRequestsButNeverSecretsInClear) {
    TempDir folder;
    const std::string file = folder / "requests.log";
    LocalServices services({"--log", file});
    // The requests that follow carry secrets in different places: the ticket in a query, the
    // access token in a header, the refresh token and the password in form bodies. Each place has
    // to be masked.
    const std::string ticket = services.signInTicket("production");
    auto tokens = services.signIn("production");
    services.get("/production/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16",
                 {"Accept: application/json", "Authorization: Bearer " + tokens.accessToken});
    services.postForm("/production/auth/oauth/refresh_token/token",
                      "grant_type=refresh_token&refresh_token=" + tokens.refreshToken +
                          "&client_id=" + LocalServices::clientId);
    services.get("/production/sso/sso/embed?ticket=" + ticket);

    // Taken before the log is cleared at the end, and compared together with the file, since both
    // records must be masked.
    Json::Value log = services.requestLog();
    const std::string logText = jsonText(log);
    const std::string fileText = SdkManager::Testing::readFile(file);
    // The password is looked for in its form context, as "password=lumora" and as a value followed
    // by the next field.
    for (const std::string& secret : {tokens.accessToken, tokens.refreshToken, ticket, std::string("lumora&"),
                                      std::string("password=lumora")}) {
        EXPECT_EQ(logText.find(secret), std::string::npos) << secret;
        EXPECT_EQ(fileText.find(secret), std::string::npos) << secret;
    }

    // The checks inside the loop run only for matching entries. These flags make the test fail
    // when such an entry is missing altogether.
    bool sawDeviceList = false, sawSignIn = false;
    for (const Json::Value& entry : log) {
        // The logged path has no query: the request was sent with sdkManagerVersion behind it.
        if (entry["path"].asString() == "/production/api/lmr-product-onboarding/devices") {
            sawDeviceList = true;
            EXPECT_EQ(entry["method"].asString(), "GET");
            // The scheme stays readable and only the token is masked. Header names are logged in
            // lower case.
            EXPECT_EQ(entry["headers"]["authorization"].asString(), "Bearer ****");
            EXPECT_EQ(entry["headers"]["accept"].asString(), "application/json");
            EXPECT_EQ(entry["outcome"].asString(), "200");
        }
        // The ticket request above went to the same path with GET, so the method is needed to pick
        // out the sign-in form.
        if (entry["method"].asString() == "POST" && entry["path"].asString() == "/production/sso/sso/embed") {
            sawSignIn = true;
            // The body is logged as it was sent, with "@" still written as %40. The user name
            // stays and only the password is masked.
            EXPECT_EQ(entry["body"].asString(), "username=developer%40example.com&password=****");
            EXPECT_EQ(entry["outcome"].asString(), "303");
        }
        // rfind with position 0 looks at the start of the path only, so a result other than 0
        // means the path does not begin with the control prefix.
        EXPECT_NE(entry["path"].asString().rfind("/__control", 0), 0u) << "controls are not logged";
    }
    EXPECT_TRUE(sawDeviceList);
    EXPECT_TRUE(sawSignIn);
    EXPECT_NE(fileText.find("/production/api/lmr-product-onboarding/devices"), std::string::npos);

    services.clearRequestLog();
    // Reading the log goes through a control, which is not recorded, so the log is still empty
    // when it arrives.
    EXPECT_EQ(services.requestLog().size(), 0u);
}

TEST(LocalServicesTls, ServesHttpsWithTheTestCertificate) {
    const std::string keys = std::string(SDKMANAGER_SOURCE_DIR) + "/localservices/testkey/";
    LocalServices services({"--tls-cert", keys + "tls-test.crt", "--tls-key", keys + "tls-test.key"});
    // Only the beginning is compared, as the port differs from run to run.
    EXPECT_EQ(services.root().rfind("https://127.0.0.1:", 0), 0u);
    auto reply = services.get(sdkList);
    EXPECT_EQ(reply.curlCode, CURLE_OK);
    EXPECT_EQ(reply.status, 200);
    auto signedIn = services.signIn("test");
    EXPECT_FALSE(signedIn.accessToken.empty());
    // Redirects stay on https.
    auto form = services.postForm("/test/sso/sso/embed?clientId=LumoraSdkManager",
                                  "username=developer%40example.com&password=lumora");
    // The slash after the root closes the port number. Without it, a port that merely starts with
    // the same digits would match too.
    EXPECT_EQ(form.headers["location"].rfind(services.root() + "/", 0), 0u);
}

TEST(LocalServicesCommandLine, HelpDocumentsEveryOptionAndControl) {
    const std::string help = commandOutput(std::string(SDKMANAGER_LOCALSERVICES_BIN) + " --help");
    // Kept by hand: a new option or control is checked only after its name is added here. The
    // names without dashes are controls.
    for (const char* item : {"--port",
                             "--account",
                             "--catalogue",
                             "--sdk-count",
                             "--sdk-size",
                             "--device-count",
                             "--group-count",
                             "--offer-update",
                             "--update-from",
                             "--signing-key",
                             "--token-lifetime",
                             "--keep-refresh-tokens",
                             "--upcoming-in-production",
                             "--latency",
                             "--log",
                             "--tls-cert",
                             "--tls-key",
                             "expire-tokens",
                             "status",
                             "fault",
                             "latency",
                             "agreement",
                             "consent",
                             "offer-update",
                             "reset"})
        EXPECT_NE(help.find(item), std::string::npos) << item;
    EXPECT_THROW(LocalServices({"--no-such-option"}), std::runtime_error);
}

TEST(LocalServicesCommandLine, UpdateFromFolderPacksThatFolder) {
    TempDir payload;
    SdkManager::Testing::writeFile(payload / "bin/sdkmanager", "#!/bin/sh\necho real build\n");
    SdkManager::Testing::writeFile(payload / "share/sdkmanager/changes.html", "<p>changes</p>");
    LocalServices services({"--offer-update", "1.1.0", "--update-from", payload.path()});
    const std::string base = "/production/developer/downloads/lumora/sdk-manager/";
    // The archive name is built from the offered version and the platform.
    auto archive = services.get(base + "lumora-sdk-manager-1.1.0-linux.zip");
    ASSERT_EQ(archive.status, 200);
    // Searching the raw archive works only because the entries are stored uncompressed. With
    // compression the text would not appear in the bytes, and the test would have to unpack them.
    EXPECT_NE(archive.body.find("echo real build"), std::string::npos) << "stored entries keep the bytes";
    // File names stand in clear in a zip, so this finds the path relative to the packed folder.
    EXPECT_NE(archive.body.find("share/sdkmanager/changes.html"), std::string::npos);
}

TEST(LocalServicesRanges, ArchivesAnswerRangesAsADownloadServerDoes) {
    // A fixed size of 10000 bytes makes the range numbers below exact.
    LocalServices services({"--sdk-size", "10000"});
    const std::string archive = "/production/developer/downloads/lumora/sdks/lumora-sdk-lin-8.1.1.zip";
    const LocalServices::Reply whole = services.get(archive);
    ASSERT_EQ(whole.status, 200);
    ASSERT_EQ(whole.body.size(), 10000u);
    // The reply is const, so at() is used. It throws when the header is missing, which fails the
    // test.
    EXPECT_EQ(whole.headers.at("accept-ranges"), "bytes");
    // Kept as received, with its quotes, because If-Range has to send back the same text.
    const std::string tag = whole.headers.at("etag");
    ASSERT_FALSE(tag.empty());

    struct Case {
        std::vector<std::string> headers;
        long status;
        std::string contentRange;
        std::size_t from; // where the body starts in the archive
    };
    // From byte 6000 on, the last 4000 of 10000 bytes come back, numbered 6000 to 9999. A tag that
    // no longer matches turns the range into a full reply with 200. Byte 10000 lies one past the
    // end and gives 416 with only the total size. Two ranges in one request are answered with the
    // whole archive.
    const Case cases[] = {
        {{"Range: bytes=6000-"}, 206, "bytes 6000-9999/10000", 6000},
        {{"Range: bytes=6000-", "If-Range: " + tag}, 206, "bytes 6000-9999/10000", 6000},
        {{"Range: bytes=6000-", "If-Range: \"changed\""}, 200, "", 0},
        {{"Range: bytes=10000-", "If-Range: " + tag}, 416, "bytes */10000", 0},
        {{"Range: bytes=0-99,200-299"}, 200, "", 0},
    };
    for (const Case& c : cases) {
        const LocalServices::Reply reply = services.get(archive, c.headers);
        const std::string what = c.headers.front() + (c.headers.size() > 1 ? " " + c.headers[1] : "");
        EXPECT_EQ(reply.status, c.status) << what;
        const auto range = reply.headers.find("content-range");
        // A missing header counts as an empty string, so the cases with an empty contentRange
        // require that the header is not sent.
        EXPECT_EQ(range == reply.headers.end() ? std::string() : range->second, c.contentRange) << what;
        // With 416 the body is no part of the archive, so there is nothing to compare.
        if (c.status != 416) {
            // EXPECT_TRUE on the comparison keeps a failure from printing thousands of binary
            // bytes. A start of 0 compares the whole archive.
            EXPECT_TRUE(reply.body == whole.body.substr(c.from)) << what;
        }
    }

    // A list is not an archive: a range is ignored.
    const LocalServices::Reply list =
        services.get("/production/developer/downloads/lumora/sdks/sdks.json", {"Range: bytes=5-"});
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.headers.count("accept-ranges"), 0u);

    // A drop after so many bytes: the head and that much body, then the connection closes.
    services.dropAfter(archive, 4000);
    const LocalServices::Reply cut = services.get(archive);
    // Any curl error will do here. What counts is that exactly the 4000 bytes sent before the drop
    // are kept in the reply.
    EXPECT_NE(cut.curlCode, 0);
    EXPECT_EQ(cut.body.size(), 4000u);
    EXPECT_TRUE(services.get(archive).body == whole.body) << "once";
}
