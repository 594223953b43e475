// ctest-resource-lock: keyring
// Tokens come in on standard input or the environment, and leave only through `token`: never in other
// output, the services' log, a file in the home folder or the process's arguments.
#include "CliFixture.h"

#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "storage/SecretStore.h"

#include <filesystem>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_process = ::testing::AddGlobalTestEnvironment(new CliProcess);

class CliToken : public CliTest {
protected:
    void SetUp() override {
        if (!SecretStore::GetDefault().IsOk())
            GTEST_SKIP() << "no Secret Service on the session bus; run under tests/support/sandbox";
        // The session keyring outlives each case: start without a sign-in another case left there.
        CredentialStore::clear();
    }
};

void expectAbsent(const CliResult& result, const std::string& token, const std::string& what) {
    EXPECT_EQ(result.out.find(token), std::string::npos) << what << " printed the token";
    EXPECT_EQ(result.err.find(token), std::string::npos) << what << " printed the token";
}

} // namespace

TEST_F(CliToken, ATokenIsNeverEchoedStoredInFilesOrLoggedAndTokenPrintsItWithAWarning) {
    const std::string token = refreshToken();
    const CliResult login = runCli({"login", "--with-token"}, token + "\n");
    ASSERT_EQ(login.exitCode, 0) << login.err;
    expectAbsent(login, token, "login");
    EXPECT_NE(login.err.find("Dana Developer"), std::string::npos) << login.err;

    const CliResult status = runCli({"status", "--json"});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    expectAbsent(status, token, "status");
    EXPECT_TRUE(status.json()["signedIn"].asBool());
    EXPECT_EQ(status.json()["signIn"].asString(), "stored");
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"devices", "list"}, {"list", "--json"}, {"install", "latest", "--accept-license"}})
        expectAbsent(runCli(command), token, command.front());

    // A token typed as an argument is refused without being repeated.
    const CliResult argument = runCli({"login", "--with-token=" + token});
    EXPECT_EQ(argument.exitCode, 2);
    expectAbsent(argument, token, "a refused argument");

    // Only `token` prints it, on standard output, after a warning on standard error.
    const CliResult printed = runCli({"token"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out, token + "\n");
    EXPECT_NE(printed.err.find("Warning"), std::string::npos);

    for (const Json::Value& entry : services().requestLog())
        EXPECT_EQ(entry.toStyledString().find(token), std::string::npos) << "the services logged it";
    for (const auto& file : std::filesystem::recursive_directory_iterator(isolateHome())) {
        if (file.is_regular_file()) {
            EXPECT_EQ(readFile(file.path().string()).find(token), std::string::npos) << file.path();
        }
    }

    ASSERT_EQ(runCli({"logout"}).exitCode, 0);
    EXPECT_FALSE(runCli({"status", "--json"}).json()["signedIn"].asBool());
    EXPECT_EQ(runCli({"token"}).exitCode, 4);
}

TEST_F(CliToken, ATokenInTheEnvironmentSignsInOneRunWithoutBeingStored) {
    const std::string token = refreshToken();
    const CliResult status = runCli({"status", "--json"}, "", {{"SDKMANAGER_REFRESH_TOKEN", token}});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    expectAbsent(status, token, "status");
    EXPECT_EQ(status.json()["signIn"].asString(), "environment");
    EXPECT_EQ(status.json()["user"].asString(), "Dana Developer");
    EXPECT_TRUE(CredentialStore::load(CredentialStore::RefreshToken).empty());
    EXPECT_TRUE(CredentialStore::load(CredentialStore::AccessToken).empty());
    EXPECT_FALSE(runCli({"status", "--json"}).json()["signedIn"].asBool());
}
