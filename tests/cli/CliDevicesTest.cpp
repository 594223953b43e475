// devices list, install and remove through the command line, signed in by a refresh token in the
// environment as on a build machine.
#include "CliFixture.h"

#include "storage/PersistedSettings.h"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_process = ::testing::AddGlobalTestEnvironment(new CliProcess);

class CliDevices : public CliTest {
protected:
    std::map<std::string, std::string> signedIn() { return {{"SDKMANAGER_REFRESH_TOKEN", refreshToken()}}; }
};

const Json::Value* findDevice(const Json::Value& list, const std::string& name) {
    for (const Json::Value& entry : list) {
        if (entry["name"].asString() == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

TEST_F(CliDevices, InstallsDevicesWithTheirFontsAndRemovesThem) {
    const auto environment = signedIn();
    const CliResult install =
        runCli({"devices", "install", "pulse2", "Lumora Vēra 5", "--accept-license"}, "", environment);
    ASSERT_EQ(install.exitCode, 0) << install.err;
    for (const char* file : {"Devices/pulse2/simulator.json", "Devices/vera5/simulator.json",
                             "Fonts/LumoraSans-14.cft", "Fonts/LumoraSans-14.md5", "Fonts/LumoraSans-20.cft",
                             "Fonts/Lumora Serif 18.cft", "Fonts/LumoraIcons-32.fnt"})
        EXPECT_TRUE(pathExists(dataFile(file))) << file;
    EXPECT_FALSE(pathExists(dataFile("Fonts/FNT_DIGI_20.cft"))) << "built-in fonts are never fetched";

    const CliResult list = runCli({"devices", "list", "--json"}, "", environment);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const Json::Value json = list.json();
    ASSERT_TRUE(findDevice(json, "pulse2") && findDevice(json, "ridge")) << list.out;
    EXPECT_TRUE((*findDevice(json, "pulse2"))["installed"].asBool());
    EXPECT_FALSE((*findDevice(json, "pulse2"))["updated"].asBool());
    EXPECT_EQ((*findDevice(json, "pulse2"))["partNumbers"].size(), 2u);
    EXPECT_FALSE((*findDevice(json, "ridge"))["installed"].asBool());
    EXPECT_EQ(findDevice(json, "indexscale"), nullptr) << "Non-LMR devices are not catalogued";

    const CliResult removed = runCli({"devices", "remove", "vera5"}, "", environment);
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(pathExists(dataFile("Devices/vera5")));
    EXPECT_TRUE(pathExists(dataFile("Devices/pulse2")));

    // The program's side: the fingerprint it stores after a download, so pulse2 is not "updated".
    EXPECT_FALSE(PersistedSettings::instance().getDeviceHash("pulse2").empty());
    EXPECT_TRUE(PersistedSettings::instance().getDeviceHash("ridge").empty());
}

TEST_F(CliDevices, AllInstallsOnlyWhatIsMissingOrOutdated) {
    const auto environment = signedIn();
    ASSERT_EQ(runCli({"devices", "install", "ridge", "--accept-license"}, "", environment).exitCode, 0);
    services().clearRequestLog();
    const CliResult all = runCli({"devices", "install", "--all", "--accept-license"}, "", environment);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    for (const char* name : {"pulse2", "pulse9", "pulse10", "vera5", "trail530", "trail1030", "cadence7"})
        EXPECT_TRUE(pathExists(dataFile(std::string("Devices/") + name))) << name;
    int ridgeDownloads = 0;
    for (const Json::Value& entry : services().requestLog())
        ridgeDownloads += entry["path"].asString().find("010-03200-00") != std::string::npos;
    EXPECT_EQ(ridgeDownloads, 0) << "an installed, current device is not fetched again";
}
