// ctest-resource-lock: keyring
// One exit code per class of failure, as --help documents them.
#include "CliFixture.h"

#include "storage/DownloadLock.h"
#include "storage/PersistedSettings.h"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_process = ::testing::AddGlobalTestEnvironment(new CliProcess);

class CliExitCode : public CliTest {};

struct UsageCase {
    const char* what;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
};

} // namespace

TEST_F(CliExitCode, UsageErrorsExitWithTwo) {
    services();
    const UsageCase cases[] = {
        {"no command", {}, {}},
        {"unknown command", {"frobnicate"}, {}},
        {"unknown option", {"list", "--colour"}, {}},
        {"option of another command", {"list", "--all"}, {}},
        {"unknown version", {"install", "9.9.9", "--accept-license"}, {}},
        {"use of an SDK that is not installed", {"use", "8.0.0"}, {}},
        {"plain http to a public address", {"--mirror", "http://203.0.113.5/lumora", "list"}, {}},
        {"a mirror without a scheme", {"list"}, {{"SDKMANAGER_MIRROR", "mirror.example.com/lumora"}}},
        {"login without --with-token", {"login"}, {}},
        {"devices without an action", {"devices"}, {}},
    };
    for (const UsageCase& each : cases) {
        const CliResult result = runCli(each.arguments, "", each.environment);
        EXPECT_EQ(result.exitCode, 2) << each.what << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << each.what;
    }
}

TEST_F(CliExitCode, EachFailureClassHasItsCode) {
    services();
    // Network: the service cannot be reached, or answers with an error.
    EXPECT_EQ(runCli({"list"}, "", {{"SDKMANAGER_SERVICE_ROOT", "http://127.0.0.1:9"}}).exitCode, 3);
    services().setNextStatus("/production/developer/downloads/lumora/sdks/sdks.json", 503);
    EXPECT_EQ(runCli({"list"}).exitCode, 3);
    // Sign-in: nobody signed in, or a refresh token the service refuses.
    EXPECT_EQ(runCli({"devices", "list"}).exitCode, 4);
    EXPECT_EQ(runCli({"devices", "list"}, "", {{"SDKMANAGER_REFRESH_TOKEN", "not-a-token"}}).exitCode, 4);
    EXPECT_EQ(runCli({"token"}).exitCode, 4);
    // License: asked with no terminal to answer on.
    const CliResult unlicensed = runCli({"install", "8.1.1"});
    EXPECT_EQ(unlicensed.exitCode, 6) << unlicensed.err;
    EXPECT_NE(unlicensed.err.find("--accept-license"), std::string::npos);
    EXPECT_FALSE(pathExists(dataFile("Sdks/lumora-sdk-lin-8.1.1")));
    // Busy: the program (here this process) holds the SDK download lock.
    {
        DownloadLock program(DownloadLock::Kind::Sdks);
        ASSERT_TRUE(program.tryAcquire());
        const CliResult busy = runCli({"install", "8.1.1", "--accept-license"});
        EXPECT_EQ(busy.exitCode, 7) << busy.err;
        EXPECT_NE(busy.err.find("another SDK Manager"), std::string::npos) << busy.err;
    }
    // Disk: the SDK folder cannot be made because a file stands in its place.
    writeFile(dataFile("Sdks"), "not a folder");
    const CliResult disk = runCli({"install", "8.1.1", "--accept-license"});
    EXPECT_EQ(disk.exitCode, 5) << disk.err;
}
