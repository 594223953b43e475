// ctest-resource-lock: keyring
// mirror DIR, the folder served by the local services' folder mode, and installing from it while the
// maker cannot be reached.
#include "CliFixture.h"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_process = ::testing::AddGlobalTestEnvironment(new CliProcess);

class CliMirror : public CliTest {};

// Counts GET requests whose path contains pathPart. Requests made with another method, such as
// HEAD, are left out, so a test can tell a fetched file from one that was only asked about.
int countGets(const Json::Value& log, const std::string& pathPart) {
    int count = 0;
    for (const Json::Value& entry : log)
        count += entry["method"].asString() == "GET" &&
                 entry["path"].asString().find(pathPart) != std::string::npos;
    return count;
}

} // namespace

TEST_F(CliMirror, AMirrorIsServedByTheFolderModeAndInstallsWithoutTheMaker) {
    TempDir folder;
    const std::map<std::string, std::string> signedIn = {{"SDKMANAGER_REFRESH_TOKEN", refreshToken()}};
    const CliResult made = runCli({"mirror", folder.path()}, "", signedIn);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const char* file :
         {"sdks/sdks.json", "sdks/lumora-sdk-lin-8.1.1.zip", "sdks/lumora-sdk-lin-8.2.0.1.zip",
          "devices/devices.json", "devices/LM-2001-A.zip", "devices/LM-2001-B.zip", "fonts/fonts.json",
          "fonts/LumoraSans-14.zip", "fonts/Lumora Serif 18.zip"})
        EXPECT_TRUE(pathExists(folder / file)) << file;
    // Compares the file in the mirror with the service's answer byte for byte, so a list that was
    // parsed and written out again with other spacing would fail.
    EXPECT_EQ(readFile(folder / "sdks/sdks.json"),
              services().get("/production/developer/downloads/lumora/sdks/sdks.json").body)
        << "the whole list is served as the maker wrote it";

    // A second run asks for the lists and sizes only; a revised device is the one archive fetched again.
    services().reviseDevice("crest");
    // Drops the requests of the first run, which fetched every archive checked above; the counts
    // below would otherwise include them.
    services().clearRequestLog();
    const CliResult again = runCli({"mirror", folder.path()}, "", signedIn);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const Json::Value log = services().requestLog();
    // The path part ends in the archives' common prefix, so fetching sdks.json again does not
    // count.
    EXPECT_EQ(countGets(log, "/lumora/sdks/lumora-sdk-lin-"), 0);
    EXPECT_EQ(countGets(log, "/fonts/font"), 0);
    // The two counts work together: one device archive was fetched in all, and the next line shows
    // that it was crest's. Every other device was therefore left alone.
    EXPECT_EQ(countGets(log, "/lmrInfo"), 1);
    EXPECT_EQ(countGets(log, "/devices/LM-3200-A/lmrInfo"), 1);

    // The maker goes away; the team's machines install from the mirror alone, signed in or not.
    m_services.reset();
    // A separate object, not m_services: calling services() or refreshToken() from here on would
    // start the maker's services again. Its arguments replace the fixture's default ones and name
    // the folder to serve.
    LocalServices mirror({"--catalogue", folder.path()});
    // The service root is a loopback port where connections are expected to fail, so a run that
    // still needed the maker could not succeed. No refresh token is passed either.
    const std::map<std::string, std::string> offline = {{"SDKMANAGER_SERVICE_ROOT", "http://127.0.0.1:9"},
                                                        {"SDKMANAGER_MIRROR", mirror.root() + "/mirror"}};
    const CliResult sdk = runCli({"install", "latest"}, "", offline);
    ASSERT_EQ(sdk.exitCode, 0) << sdk.err;
    EXPECT_TRUE(pathExists(dataFile("Sdks/lumora-sdk-lin-8.1.1/bin/api.db")));
    // This run names the mirror with the --mirror option, where the one before used
    // SDKMANAGER_MIRROR, so both ways are covered.
    const CliResult devices = runCli({"--mirror", mirror.root() + "/mirror", "devices", "install", "--all"},
                                     "", {{"SDKMANAGER_SERVICE_ROOT", "http://127.0.0.1:9"}});
    ASSERT_EQ(devices.exitCode, 0) << devices.err;
    EXPECT_TRUE(pathExists(dataFile("Devices/wayfinder120/simulator.json")));
    EXPECT_TRUE(pathExists(dataFile("Fonts/LumoraMono-16.cft")));
    for (const Json::Value& entry : mirror.requestLog()) {
        // Header names do not depend on case, so the comparison ignores it: "authorization" would
        // fail as well.
        for (const std::string& name : entry["headers"].getMemberNames())
            EXPECT_STRCASENE(name.c_str(), "Authorization")
                << "a token reached the mirror: " << entry["path"];
    }
}

TEST_F(CliMirror, LatestKeepsOnlyTheNewestReleaseAndRemovesTheRest) {
    TempDir folder;
    const std::map<std::string, std::string> signedIn = {{"SDKMANAGER_REFRESH_TOKEN", refreshToken()}};
    // Fills the folder with two releases first, so that the --latest run has an older archive to
    // remove.
    ASSERT_EQ(runCli({"mirror", folder.path(), "8.0.0", "8.1.1"}, "", signedIn).exitCode, 0);
    EXPECT_TRUE(pathExists(folder / "sdks/lumora-sdk-lin-8.0.0.zip"));
    const CliResult latest = runCli({"mirror", folder.path(), "--latest"}, "", signedIn);
    ASSERT_EQ(latest.exitCode, 0) << latest.err;
    EXPECT_FALSE(pathExists(folder / "sdks/lumora-sdk-lin-8.0.0.zip"));
    EXPECT_TRUE(pathExists(folder / "sdks/lumora-sdk-lin-8.1.1.zip"));
    const Json::Value list = LocalServices::parseJson(readFile(folder / "sdks/sdks.json"));
    // The list is cut down to the one release kept, unlike the mirror of everything above, whose
    // list stays whole. The size is asserted first because the next line reads entry 0.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["version"].asString(), "8.1.1");
}
