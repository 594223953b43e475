/*
 * Checks which web address each service gets in each server environment, and which address files
 * the build's configure step accepts. The first cases use a fixture that moves HOME and sets the
 * service root through an environment variable, then compare the built addresses with expected
 * text; one of them stores a number in the settings and expects the matching environment back. The
 * later cases need no fixture: they run a CMake script in a child process, on an example file or
 * on copies with one thing wrong, and look only at its exit status.
 */
#include "services/ServiceAddresses.h"
#include "storage/PersistedSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// ToStdString converts with the C library's encoding by default, which is enough here because the
// addresses are plain ASCII.
std::string text(const wxString& value) {
    return value.ToStdString();
}

class LocalAddresses : public ::testing::Test {
protected:
    void SetUp() override {
        isolateHome();
        // The root ends in a slash, but the expected addresses have just one slash between root
        // and folder, so the cases also cover the joining.
        setenv("SDKMANAGER_SERVICE_ROOT", "http://127.0.0.1:9999/", 1);
    }
};

} // namespace

TEST_F(LocalAddresses, EveryEnvironmentLivesUnderTheRoot) {
    ASSERT_TRUE(ServiceAddresses::isLocalProfile()) << "these cases describe the local profile";
    struct Case {
        ServerEnvironment environment;
        const char* folder;
        // Given in full because it does not follow from the folder: Stage and Test share the
        // "preview" site.
        const char* developer;
    };
    const Case cases[] = {
        {ServerEnvironment::Production, "production", "http://127.0.0.1:9999/production/developer"},
        {ServerEnvironment::Stage, "stage", "http://127.0.0.1:9999/preview/developer"},
        {ServerEnvironment::Test, "test", "http://127.0.0.1:9999/preview/developer"},
    };
    for (const Case& c : cases) {
        // For Stage the base ends in "/stage", so apiBase must end in "/stage/api".
        const std::string base = std::string("http://127.0.0.1:9999/") + c.folder;
        const ServiceAddresses addresses = ServiceAddresses::forEnvironment(c.environment);
        EXPECT_EQ(text(addresses.apiBase()), base + "/api");
        EXPECT_EQ(text(addresses.authBase()), base + "/auth");
        EXPECT_EQ(text(addresses.consentBase()), base + "/consent");
        EXPECT_EQ(text(addresses.accountBase()), base + "/account");
        EXPECT_EQ(text(addresses.ssoBase()), base + "/sso");
        EXPECT_EQ(text(addresses.developerBase()), c.developer);
    }
    // These three take no environment and are expected under "production".
    EXPECT_EQ(text(ServiceAddresses::agreementPage()),
              "http://127.0.0.1:9999/production/developer/downloads/lumora/sdks/agreement.html");
    EXPECT_EQ(text(ServiceAddresses::loginStyleSheet()),
              "http://127.0.0.1:9999/production/developer/downloads/lumora/sdk-manager-login.css");
    EXPECT_EQ(text(ServiceAddresses::manualUpdatePage()),
              "http://127.0.0.1:9999/production/developer/lumora/sdk/");
}

TEST_F(LocalAddresses, DefaultRootWithoutTheVariable) {
    // SetUp has just set the variable, so it must be removed before an address is asked for.
    unsetenv("SDKMANAGER_SERVICE_ROOT");
    EXPECT_EQ(text(ServiceAddresses::forEnvironment(ServerEnvironment::Production).apiBase()),
              "http://127.0.0.1:8470/production/api");
}

TEST_F(LocalAddresses, StoredLocationChoosesTheEnvironment) {
    struct Case {
        int location;
        ServerEnvironment environment;
    };
    const Case cases[] = {
        {0, ServerEnvironment::Production},
        {604127, ServerEnvironment::Stage},
        {1862049375, ServerEnvironment::Test},
        {5, ServerEnvironment::Production}, // unknown values read as Production
    };
    for (const Case& c : cases) {
        PersistedSettings::instance().setServerEnvironment(c.location);
        // Nothing is reloaded between storing and asking: the second round must already answer
        // Stage.
        EXPECT_EQ(ServiceAddresses::currentEnvironment(), c.environment) << c.location;
        EXPECT_EQ(ServiceAddresses::current().apiBase(),
                  ServiceAddresses::forEnvironment(c.environment).apiBase());
    }
}

// The file of a release build: every address https, every key present; configure stops otherwise.
namespace {

const std::string kScript = std::string(SDKMANAGER_SOURCE_DIR) + "/src/services/ServiceAddressesFile.cmake";
const std::string kExample = std::string(SDKMANAGER_SOURCE_DIR) + "/src/services/service-addresses.example";

int checkFile(const std::string& path) {
    // The -D must come before -P for the script to see the variable. The quotes keep a path with
    // spaces in one piece.
    const std::string command = "cmake -DADDRESSES_FILE='" + path + "' -P '" + kScript + "' >/dev/null 2>&1";
    return std::system(command.c_str());
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // If the example no longer contains the searched text, it comes back unchanged, is accepted,
    // and the refusal case fails visibly.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

TEST(ServiceAddressesFile, ExampleIsAccepted) {
    EXPECT_EQ(checkFile(kExample), 0);
}

TEST(ServiceAddressesFile, RefusesWhatARealBuildMustNotUse) {
    const std::string example = readFile(kExample);
    // An empty text would be refused for its missing keys and let cases pass for the wrong reason.
    ASSERT_FALSE(example.empty());
    const struct {
        const char* why;
        std::string content;
    } cases[] = {
        {"plain http", replaced(example, "test.consentBase=https://", "test.consentBase=http://")},
        {"redirect page over http", replaced(example, "agreementPage=https://", "agreementPage=http://")},
        {"missing key", replaced(example, "stage.ssoBase=", "# stage.ssoBase=")},
        {"unknown key", example + "production.extraBase=https://x.example.com\n"},
        {"quote in a value", replaced(example, "sso.example.com", "sso.example.com\"")},
        {"not key=value", example + "https://loose.example.com\n"},
    };
    TempDir folder;
    for (const auto& c : cases) {
        writeFile(folder / "addresses", c.content);
        EXPECT_NE(checkFile(folder / "addresses"), 0) << c.why;
    }
}
