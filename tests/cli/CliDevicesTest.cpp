// ctest-resource-lock: keyring
// devices list, install and remove through the command line, signed in by a refresh token in the
// environment as on a build machine.
#include "CliFixture.h"

#include "storage/PersistedSettings.h"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// Initialising this constant registers the environment before main runs the tests. googletest owns
// the object and deletes it, so the pointer is never used again.
const auto* const g_process = ::testing::AddGlobalTestEnvironment(new CliProcess);

class CliDevices : public CliTest {
protected:
    // Getting the token starts the local services if they are not up yet, so a test that calls
    // this needs no services() call of its own before the first run.
    std::map<std::string, std::string> signedIn() { return {{"SDKMANAGER_REFRESH_TOKEN", refreshToken()}}; }
};

// The result points into list, so the caller must keep the list in a variable for as long as it
// uses the pointer. It is null when no entry has that name.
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
    // One device is asked for by its short name and the other by its display name. Both must end
    // in a folder with the short name: "Lumora Sēla 5" in Devices/sela5.
    const CliResult install =
        runCli({"devices", "install", "glimmer2", "Lumora Sēla 5", "--accept-license"}, "", environment);
    ASSERT_EQ(install.exitCode, 0) << install.err;
    for (const char* file : {"Devices/glimmer2/simulator.json", "Devices/sela5/simulator.json",
                             "Fonts/LumoraSans-14.cft", "Fonts/LumoraSans-14.md5", "Fonts/LumoraSans-20.cft",
                             "Fonts/Lumora Serif 18.cft", "Fonts/LumoraIcons-32.fnt"})
        EXPECT_TRUE(pathExists(dataFile(file))) << file;
    EXPECT_FALSE(pathExists(dataFile("Fonts/FNT_DIGI_20.cft"))) << "built-in fonts are never fetched";

    const CliResult list = runCli({"devices", "list", "--json"}, "", environment);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const Json::Value json = list.json();
    // Stops the test here if either device is missing, since the lines below dereference the
    // pointers without a check.
    ASSERT_TRUE(findDevice(json, "glimmer2") && findDevice(json, "crest")) << list.out;
    EXPECT_TRUE((*findDevice(json, "glimmer2"))["installed"].asBool());
    EXPECT_FALSE((*findDevice(json, "glimmer2"))["updated"].asBool());
    EXPECT_EQ((*findDevice(json, "glimmer2"))["partNumbers"].size(), 2u);
    EXPECT_FALSE((*findDevice(json, "crest"))["installed"].asBool());
    EXPECT_EQ(findDevice(json, "balancepad"), nullptr) << "Non-LMR devices are not catalogued";

    const CliResult removed = runCli({"devices", "remove", "sela5"}, "", environment);
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_FALSE(pathExists(dataFile("Devices/sela5")));
    EXPECT_TRUE(pathExists(dataFile("Devices/glimmer2")));

    // The program's side: the fingerprint it stores after a download, so glimmer2 is not "updated".
    EXPECT_FALSE(PersistedSettings::instance().getDeviceHash("glimmer2").empty());
    // crest was listed but not installed, so listing alone must not store a fingerprint.
    EXPECT_TRUE(PersistedSettings::instance().getDeviceHash("crest").empty());
}

TEST_F(CliDevices, AllInstallsOnlyWhatIsMissingOrOutdated) {
    const auto environment = signedIn();
    ASSERT_EQ(runCli({"devices", "install", "crest", "--accept-license"}, "", environment).exitCode, 0);
    // Forgets the requests of crest's own installation, so that the count below covers the --all
    // run alone.
    services().clearRequestLog();
    const CliResult all = runCli({"devices", "install", "--all", "--accept-license"}, "", environment);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // crest is left out because it was installed before the --all run; these are the devices that
    // were still missing.
    for (const char* name :
         {"glimmer2", "glimmer9", "glimmer10", "sela5", "wayfinder40", "wayfinder120", "spoke7"})
        EXPECT_TRUE(pathExists(dataFile(std::string("Devices/") + name))) << name;
    int crestDownloads = 0;
    for (const Json::Value& entry : services().requestLog())
        crestDownloads += entry["path"].asString().find("LM-3200-A") != std::string::npos;
    EXPECT_EQ(crestDownloads, 0) << "an installed, current device is not fetched again";
}
