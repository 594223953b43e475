// The update check and the download of a build from the local services: what is announced, what is staged,
// what the user is told, and that a refused or failed download leaves nothing behind.
#include "UpdaterFixture.h"
#include "core/Events.h"
#include "support/EventCollector.h"
#include "support/LocalServices.h"
#include "support/RecordingUiBridge.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

constexpr const char* Archive = "lumora-sdk-manager-1.0.17-linux.zip";
const std::string ArchivePath = std::string("/production/developer/downloads/lumora/sdk-manager/") + Archive;

// The key the local services sign their update archive with, as a local build would trust it.
UpdateSignature localServicesKey() {
    std::ifstream in(std::string(SDKMANAGER_SOURCE_DIR) + "/localservices/testkey/update-test-key.public");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            return UpdateSignature(line);
    ADD_FAILURE() << "no test key of the local services";
    return UpdateSignature("");
}

class UpdaterDownload : public ::testing::Test {
protected:
    void SetUp() override {
        isolateHome();
        m_events.listen(EVT_APP_UPDATE_AVAILABLE);
    }

    // An updater of the fake installation that has seen the manifest offer 1.0.17.
    std::unique_ptr<Updater> announcedUpdater(UpdateSignature signature) {
        auto updater = m_installation.updater(signature);
        EXPECT_TRUE(updater->checkManifest());
        return updater;
    }

    std::vector<wxString> messages() const {
        std::vector<wxString> texts;
        for (const auto& [kind, text] : m_ui.messages()) {
            EXPECT_EQ(kind, UiBridge::DialogKind::Error);
            texts.push_back(text);
        }
        return texts;
    }

    EventCollector m_events;
    RecordingUiBridge m_ui;
    LocalServices m_services{{"--offer-update", "1.0.17"}};
    FakeInstallation m_installation;
};

} // namespace

TEST_F(UpdaterDownload, NewerBuildIsAnnouncedToTheApplication) {
    auto updater = m_installation.updater(localServicesKey());
    updater->checkForAppUpdates();
    ASSERT_TRUE(m_events.waitForCount(EVT_APP_UPDATE_AVAILABLE, 1));
    EXPECT_EQ(m_events.received(EVT_APP_UPDATE_AVAILABLE).front().GetId(), 0);
    EXPECT_EQ(updater->updateFile(), Archive);
}

TEST_F(UpdaterDownload, OwnVersionIsNotAnnounced) {
    m_services.offerUpdate("1.0.16");
    auto updater = m_installation.updater(localServicesKey());
    EXPECT_FALSE(updater->checkManifest());
    m_events.settle(std::chrono::milliseconds(200));
    EXPECT_EQ(m_events.count(EVT_APP_UPDATE_AVAILABLE), 0u);
    EXPECT_EQ(updater->updateFile(), "");
}

TEST_F(UpdaterDownload, SignedBuildIsStagedAndInstalledAfterTheRestart) {
    auto updater = announcedUpdater(localServicesKey());

    ASSERT_TRUE(updater->downloadSdkManager().isSuccess());
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(pathExists(m_installation.staging() + "/" + Archive));
    EXPECT_EQ(readFile(m_installation.staging() + "/." + Archive + ".sig").size(), 64u);

    // The restarted program finds it and installs the services' stand-in build.
    auto restarted = m_installation.updater(localServicesKey());
    ASSERT_TRUE(restarted->hasPendingUpdate().isSuccess());
    EXPECT_TRUE(restarted->installUpdate().isSuccess());
    EXPECT_NE(readFile(m_installation.executable()).find("Stand-in build"), std::string::npos);
    EXPECT_EQ(readFile(m_installation.path("share/sdkmanager/update-version.txt")), "1.0.17\n");
    EXPECT_FALSE(pathExists(m_installation.staging()));
}

struct DownloadFailure {
    const char* name;
    std::function<void(LocalServices&, const FakeInstallation&)> arrange;
    bool trustLocalKey;     // else a key the services never signed with
    std::uint32_t expected; // the download's error value
    const char* message;    // what the updater tells the user; empty: left to the caller
};

// Named in the test output by its case name.
void PrintTo(const DownloadFailure& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterDownloadFailure : public UpdaterDownload,
                               public ::testing::WithParamInterface<DownloadFailure> {};

TEST_P(UpdaterDownloadFailure, LeavesNothingBehind) {
    const DownloadFailure& failure = GetParam();
    auto updater = announcedUpdater(failure.trustLocalKey ? localServicesKey() : TestKey().signature());
    failure.arrange(m_services, m_installation);

    EXPECT_EQ(updater->downloadSdkManager().value(), failure.expected);

    if (*failure.message)
        EXPECT_EQ(messages(), std::vector<wxString>{failure.message});
    else
        EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(pathExists(m_installation.staging() + "/" + Archive));
    EXPECT_FALSE(std::filesystem::is_directory(m_installation.staging()));
    EXPECT_TRUE(updater->hasPendingUpdate() == ErrorCode(NoPendingUpdate));
    EXPECT_TRUE(m_installation.isUntouched());
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, UpdaterDownloadFailure,
    ::testing::Values(
        DownloadFailure{"ArchiveAnswered500",
                        [](LocalServices& s, const FakeInstallation&) { s.setNextStatus(ArchivePath, 500); },
                        true, (3u << 24) | 500, "Unable to write the update file. Error 50332148."},
        DownloadFailure{"ArchiveConnectionDropped",
                        [](LocalServices& s, const FakeInstallation&) { s.dropConnection(ArchivePath); },
                        true, (2u << 24) | 52, "Unable to write the update file. Error 33554484."},
        DownloadFailure{
            "StagingFolderCannotBeCreated",
            [](LocalServices&, const FakeInstallation& i) { writeFile(i.staging(), "a file"); }, true,
            (1u << 24) | 15,
            "Unable to write the update file. Please make sure the folder containing the executable is "
            "writable before trying again."},
        DownloadFailure{
            "SignatureMissing",
            [](LocalServices& s, const FakeInstallation&) { s.setNextStatus(ArchivePath + ".sig", 404); },
            true, (1u << 24) | 17, ""},
        DownloadFailure{"SignedByAnotherKey", [](LocalServices&, const FakeInstallation&) {}, false,
                        (1u << 24) | 17, ""},
        DownloadFailure{"ArchiveTruncated",
                        [](LocalServices& s, const FakeInstallation&) { s.truncateBody(ArchivePath); }, true,
                        (2u << 24) | 18, "Unable to write the update file. Error 33554450."}),
    [](const ::testing::TestParamInfo<DownloadFailure>& info) { return std::string(info.param.name); });

// The download site publishes no signatures: a build without a key installs what it offers, and asks for
// no signature on the way.
TEST_F(UpdaterDownload, BuildWithoutKeyInstallsWhatTheSiteOffers) {
    m_services.setNextStatus(ArchivePath + ".sig", 404, -1);
    auto updater = announcedUpdater(UpdateSignature(""));
    m_services.clearRequestLog();

    ASSERT_TRUE(updater->downloadSdkManager().isSuccess());
    EXPECT_TRUE(messages().empty());
    std::vector<std::string> paths;
    for (const Json::Value& entry : m_services.requestLog())
        paths.push_back(entry["path"].asString());
    EXPECT_EQ(paths, std::vector<std::string>{ArchivePath});
    EXPECT_TRUE(pathExists(m_installation.staging() + "/" + Archive));

    auto restarted = m_installation.updater(UpdateSignature(""));
    EXPECT_TRUE(restarted->installUpdate().isSuccess());
    EXPECT_NE(readFile(m_installation.executable()).find("Stand-in build"), std::string::npos);
    EXPECT_FALSE(pathExists(m_installation.staging()));
}
