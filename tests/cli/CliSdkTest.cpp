// ctest-resource-lock: keyring
// list, install, use and remove through the command line, and what the program's own classes see of it.
#include "CliFixture.h"

#include "core/Md5.h"
#include "sdk/CurrentSdk.h"
#include "sdk/SdkManager.h"
#include "services/AgreementManager.h"
#include "storage/DownloadLock.h"
#include "storage/PersistedSettings.h"
#include "support/WxStringPrinter.h"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_process = ::testing::AddGlobalTestEnvironment(new CliProcess);

// Returns a pointer into list, or null when the version is not there. Callers keep the parsed list
// in a variable, because a pointer into a temporary would dangle.
const Json::Value* findVersion(const Json::Value& list, const std::string& version) {
    for (const Json::Value& entry : list) {
        if (entry["version"].asString() == version)
            return &entry;
    }
    return nullptr;
}

// The slash at the end matters: the tests compare this text with the stored path of the current
// SDK, which has one, and append "bin/api.db" straight to it.
std::string sdkFolder(const std::string& version) {
    return isolateHome() + "/.Tarvex/Lumora/Sdks/lumora-sdk-lin-" + version + "/";
}

class CliSdk : public CliTest {};

} // namespace

TEST_F(CliSdk, ListAsJsonDescribesEverySdk) {
    // Has to come before the first run: it starts the local services, whose address the child
    // process finds in the environment it inherits. Listing SDKs needs no sign-in, so no token is
    // passed.
    services();
    const CliResult list = runCli({"list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const Json::Value json = list.json();
    ASSERT_TRUE(json.isArray()) << list.out;
    ASSERT_EQ(json.size(), 4u);
    EXPECT_EQ(json[0]["version"].asString(), "8.2.0.1"); // newest first
    const Json::Value* beta = findVersion(json, "8.2.0.1");
    const Json::Value* release = findVersion(json, "8.1.1");
    // Both pointers are dereferenced below, so a missing version has to stop the test here, with
    // the output shown.
    ASSERT_TRUE(beta && release) << list.out;
    EXPECT_TRUE((*beta)["prerelease"].asBool());
    EXPECT_EQ((*beta)["title"].asString(), "Lumora 8.2.0 Beta 1");
    EXPECT_EQ((*beta)["release"].asString(), "2025-02-03");
    EXPECT_FALSE((*release)["prerelease"].asBool());
    EXPECT_FALSE((*release)["installed"].asBool());
    EXPECT_FALSE((*release)["current"].asBool());
    EXPECT_GT((*release)["size"].asInt64(), 0);
}

// The command line and the program keep one set of settings and folders: each sees what the other did.
TEST_F(CliSdk, InstallUseAndRemoveAreSeenByTheProgramAndTheOtherWayRound) {
    services();
    const CliResult latest = runCli({"install", "latest", "--accept-license"});
    ASSERT_EQ(latest.exitCode, 0) << latest.err;
    ASSERT_EQ(runCli({"install", "8.0.0", "--accept-license"}).exitCode, 0);

    // The program's side, reading the settings for the first time now.
    PersistedSettings& settings = PersistedSettings::instance();
    EXPECT_EQ(settings.getCurrentSdk(), sdkFolder("8.1.1")) << "the first installation becomes current";
    EXPECT_EQ(readFile(dataFile("current-sdk.cfg")), sdkFolder("8.1.1"));
    EXPECT_EQ(settings.getSdkVersionFromPath(sdkFolder("8.1.1")), "8.1.1");
    // The stored fingerprint is the MD5 of what updatedText returns for the agreement page, not of
    // the page itself, so the test passes the page through the same function before hashing.
    const std::string updated = AgreementManager::updatedText(
        services().get("/production/developer/downloads/lumora/sdks/agreement.html").body);
    EXPECT_EQ(settings.getAgreementHash(), md5Hex(updated.data(), updated.size()))
        << "the agreement fingerprint the program stores";
    // Fills the list in this process; the earlier runs were processes of their own and left only
    // files and settings behind.
    ASSERT_TRUE(SdkManager::SdkManager::instance().fetchSdkList().isSuccess());
    std::shared_ptr<Sdk> older;
    for (const auto& sdk : SdkManager::SdkManager::instance().getSdks()) {
        if (sdk->getVersion() == "8.1.1" || sdk->getVersion() == "8.0.0") {
            EXPECT_TRUE(sdk->isInstalled()) << sdk->getVersion();
        }
        // The shared pointer keeps the SDK for use after the loop; it stays null, and fails the
        // assertion below, if 8.0.0 is not listed.
        if (sdk->getVersion() == "8.0.0")
            older = sdk;
    }
    ASSERT_TRUE(older);
    // The SDK tab's "Use as SDK".
    CurrentSdk::set(*older);

    // A new process reads the choice just made in this one: current must have moved from 8.1.1 to
    // 8.0.0, while 8.1.1 stays installed.
    const Json::Value list = runCli({"list", "--json"}).json();
    ASSERT_TRUE(findVersion(list, "8.0.0") && findVersion(list, "8.1.1"));
    EXPECT_TRUE((*findVersion(list, "8.0.0"))["current"].asBool());
    EXPECT_FALSE((*findVersion(list, "8.1.1"))["current"].asBool());
    EXPECT_TRUE((*findVersion(list, "8.1.1"))["installed"].asBool());

    // Makes 8.1.1 current again, so that the removal below hits the current SDK. With 8.0.0 still
    // current, the check for an emptied current-sdk.cfg would not test that case.
    ASSERT_EQ(runCli({"use", "8.1.1"}).exitCode, 0);
    EXPECT_EQ(readFile(dataFile("current-sdk.cfg")), sdkFolder("8.1.1"));
    const CliResult removed = runCli({"remove", "8.1.1"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(pathExists(sdkFolder("8.1.1")));
    EXPECT_EQ(readFile(dataFile("current-sdk.cfg")), "") << "removing the current SDK clears it";
    // Lists again, since the earlier JSON describes the state before the removal. 8.0.0 is still
    // installed, but the empty file above shows that it does not take over as current.
    const Json::Value after = runCli({"list", "--json"}).json();
    ASSERT_TRUE(findVersion(after, "8.1.1")) << "a removed SDK is still listed";
    EXPECT_FALSE((*findVersion(after, "8.1.1"))["installed"].asBool());
    EXPECT_FALSE((*findVersion(after, "8.1.1"))["current"].asBool());
}

TEST_F(CliSdk, LatestSkipsPrereleasesUnlessAskedFor) {
    services();
    ASSERT_EQ(runCli({"install", "latest", "--include-prerelease", "--accept-license"}).exitCode, 0);
    EXPECT_TRUE(pathExists(sdkFolder("8.2.0.1") + "bin/api.db"));
    // Only the chosen version may be installed, so the newest release must not have come along
    // with the beta.
    EXPECT_FALSE(pathExists(sdkFolder("8.1.1")));
}
