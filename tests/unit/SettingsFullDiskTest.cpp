// The settings folder's file system runs full: every write of the configuration file and the ".cfg" files
// fails part-way (by injection, as a write past the free space would). Each case runs in a process of its
// own (ctest), with HOME pointing at an empty folder.
#include "core/UiBridge.h"
#include "services/Account.h"
#include "storage/AtomicFile.h"
#include "storage/PersistedSettings.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <map>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// No keyring and no server: the secret store is unusable, and requests fail at once.
class ConsoleApplication : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        setenv("SDKMANAGER_SERVICE_ROOT", "http://127.0.0.1:1", 1);
        isolateHome(); // before the settings are first used
        wxApp::SetInstance(new wxAppConsole);
        wxInitialize();
    }
    void TearDown() override {
        AtomicFile::setWriteBudgetForTests(-1);
        wxUninitialize();
    }
};
const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

std::string dataDirectory() {
    return isolateHome() + "/.Tarvex/Lumora";
}

// Every file of the data folder with its content.
std::map<std::string, std::string> dataFiles() {
    std::map<std::string, std::string> files;
    for (const std::string& name : listTree(dataDirectory()))
        files[name] = readFile(dataDirectory() + "/" + name);
    return files;
}

} // namespace

TEST(SettingsFullDisk, FailedWritesLeaveEveryFileAsItWas) {
    PersistedSettings& settings = PersistedSettings::instance();
    settings.setCurrentSdk("/sdks/lumora-sdk-8.0.0/");
    settings.setDownloadLocation("/data/old/");
    settings.setSdkUpdatePolicy(1);
    const std::map<std::string, std::string> before = dataFiles();
    ASSERT_EQ(before.at("current-sdk.cfg"), "/sdks/lumora-sdk-8.0.0/");

    // Full at once, or after a few bytes of the new file.
    for (long long budget : {0LL, 1LL, 40LL}) {
        AtomicFile::setWriteBudgetForTests(budget);
        settings.setCurrentSdk("/sdks/lumora-sdk-8.1.1/");
        settings.setDownloadLocation("/data/new/");
        settings.setSdkUpdatePolicy(2);
        settings.writeLocationFile(PersistedSettings::ExecutableLocationFile, "/opt/elsewhere/sdkmanager");
        EXPECT_EQ(dataFiles(), before) << "no half file, no empty file, no leftover; budget " << budget;
        // The configuration and the file other tools read still name the same SDK.
        EXPECT_EQ(settings.getCurrentSdk(), "/sdks/lumora-sdk-8.0.0/");
        EXPECT_EQ(settings.getDownloadLocation(), "/data/old/");
    }

    // Room again: the next write saves everything still in memory, and the two files agree.
    AtomicFile::setWriteBudgetForTests(-1);
    settings.setCurrentSdk("/sdks/lumora-sdk-8.1.1/");
    const std::map<std::string, std::string> after = dataFiles();
    EXPECT_EQ(after.at("current-sdk.cfg"), "/sdks/lumora-sdk-8.1.1/");
    EXPECT_NE(after.at("sdkmanager-config.ini").find("current-sdk=/sdks/lumora-sdk-8.1.1/"),
              std::string::npos);
    EXPECT_NE(after.at("sdkmanager-config.ini").find("sdk-update=2"), std::string::npos);
    EXPECT_EQ(after.size(), before.size());
}

TEST(SettingsFullDisk, NewCfgFileIsNeverLeftEmpty) {
    PersistedSettings& settings = PersistedSettings::instance();
    const std::string file = dataDirectory() + "/sdkmanager-download-location.cfg";
    ASSERT_FALSE(pathExists(file));
    for (long long budget : {0LL, 3LL}) {
        AtomicFile::setWriteBudgetForTests(budget);
        EXPECT_FALSE(settings.writeLocationFile(PersistedSettings::DownloadLocationFile, "/data/new/"));
        EXPECT_FALSE(pathExists(file)) << "budget " << budget;
    }
    AtomicFile::setWriteBudgetForTests(-1);
    EXPECT_TRUE(settings.writeLocationFile(PersistedSettings::DownloadLocationFile, "/data/new/"));
    EXPECT_EQ(readFile(file), "/data/new/");
}

TEST(SettingsFullDisk, LegacySecretThatCannotBeRemovedIsReportedAndRemovedLater) {
    writeFile(dataDirectory() + "/sdkmanager-config.ini",
              "sdk-update=1\nTarvex.Lumora.SdkManager.refreshToken=legacy-refresh-secret\n");
    RecordingUiBridge ui;
    AtomicFile::setWriteBudgetForTests(0);
    Account::migrateLegacyCredentials();

    EXPECT_NE(readFile(dataDirectory() + "/sdkmanager-config.ini").find("legacy-refresh-secret"),
              std::string::npos);
    ASSERT_EQ(ui.messages().size(), 1u) << "the user is told the secret is still on disk";
    EXPECT_EQ(ui.messages()[0].first, UiBridge::DialogKind::Error);
    EXPECT_EQ(ui.messages()[0].second.find("legacy-refresh-secret"), wxString::npos);

    // The next start finds the entry again and removes it.
    AtomicFile::setWriteBudgetForTests(-1);
    Account::migrateLegacyCredentials();
    EXPECT_EQ(readFile(dataDirectory() + "/sdkmanager-config.ini").find("legacy-refresh-secret"),
              std::string::npos);
    EXPECT_EQ(ui.messages().size(), 1u);
}
