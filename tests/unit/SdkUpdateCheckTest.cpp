// What the check after each list fetch does under the SDK update preference: queue the newest release,
// announce it, announce a prerelease, or nothing. A release the user deleted (or an older one) is only
// announced until a newer one is published.
#include "SdkFixture.h"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

struct UpdateCase {
    const char* name;
    int policy; // -1: never set (first start)
    std::vector<std::string> listed;
    std::vector<std::string> installed;
    std::string downloaded;   // queued and installed, announced with EVT_SDKS_DOWNLOADED
    std::string available;    // announced with EVT_SDKS_AVAILABLE
    std::string deleted = ""; // the newest version the user deleted before this start
};

const UpdateCase kCases[] = {
    {"FirstStartQueuesTheNewestRelease", -1, {"8.0.0", "8.2.0.1", "8.1.1", "7.4.3"}, {}, "8.1.1", ""},
    {"NotifyMeAnnouncesWithoutQueueing", 1, {"7.3.0", "7.4.0"}, {"7.3.0"}, "", "7.4.0"},
    {"AutomaticQueuesANewerRelease", 0, {"7.3.0", "7.4.0"}, {"7.3.0"}, "7.4.0", ""},
    {"AnInstalledNewerReleaseAnnouncesNothing", 0, {"7.3.0", "7.4.0"}, {"7.4.0"}, "", ""},
    {"PrereleaseIsOnlyAnnouncedUnderAutomatic", 0, {"7.4.0", "7.5.0.1"}, {"7.4.0"}, "", "7.5.0.1"},
    {"PrereleaseIsOnlyAnnouncedUnderNotifyMe", 1, {"7.4.0", "7.5.0.1"}, {"7.4.0"}, "", "7.5.0.1"},
    {"AnInstalledPrereleaseIsNotAnnounced", 0, {"7.4.0", "7.5.0.1"}, {"7.4.0", "7.5.0.1"}, "", ""},
    {"StoredValueTwoSwitchesTheCheckOff", 2, {"7.4.0", "7.5.0.1"}, {}, "", ""},
    {"ADeletedReleaseIsNotDownloadedAgain", 0, {"7.3.0", "7.4.0"}, {"7.3.0"}, "", "7.4.0", "7.4.0"},
    {"NorAnOlderOneThanTheDeleted", 0, {"7.3.0", "7.4.0"}, {}, "", "7.4.0", "7.10.0"},
    {"ANewerReleaseThanTheDeletedIsDownloaded", 0, {"7.4.0", "8.0.0"}, {}, "8.0.0", "", "7.4.0"},
    {"NotifyMeStillAnnouncesADeletedRelease", 1, {"7.3.0", "7.4.0"}, {"7.3.0"}, "", "7.4.0", "7.4.0"},
};

// Short test names in the runner's list.
void PrintTo(const UpdateCase& c, std::ostream* out) {
    *out << c.name;
}

class SdkUpdateCheck : public SdkFixture, public ::testing::WithParamInterface<UpdateCase> {
protected:
    void SetUp() override { prepare(); }
};

std::vector<std::string> versionsOf(const std::vector<ListEvent<std::shared_ptr<Sdk>>>& events) {
    std::vector<std::string> versions;
    for (const auto& event : events) {
        for (const auto& sdk : event.getItems())
            versions.push_back(sdk->getVersion());
    }
    return versions;
}

std::vector<std::string> optional(const std::string& version) {
    return version.empty() ? std::vector<std::string>{} : std::vector<std::string>{version};
}

} // namespace

TEST_P(SdkUpdateCheck, Decides) {
    const UpdateCase& c = GetParam();
    if (c.policy < 0) {
        EXPECT_EQ(settings().getSdkUpdatePolicy(), 0);
    }
    std::string list = "[";
    for (const std::string& version : c.listed) {
        const ListEntry e = entry(version);
        writeArchive(e);
        list += std::string(list.size() > 1 ? "," : "") + "{\"title\":\"" + e.title + "\",\"release\":\"" +
                e.release + "\",\"version\":\"" + e.version + "\",\"linux\":\"" + e.file + "\"}";
    }
    writeList(list + "]");
    for (const std::string& version : c.installed)
        installOnDisk(folderOf(version), version + "\n");
    if (c.policy >= 0)
        settings().setSdkUpdatePolicy(c.policy);
    if (!c.deleted.empty())
        settings().setDeletedSdkVersion(c.deleted);
    startServices();

    EXPECT_TRUE(fetchList().isSuccess());

    if (!c.downloaded.empty()) {
        const auto downloads = waitForDownloads(1);
        ASSERT_EQ(downloads.size(), 1u);
        EXPECT_TRUE(downloads[0].getStatus().isSuccess());
        EXPECT_EQ(downloads[0].getItem()->getVersion(), c.downloaded);
        EXPECT_TRUE(downloads[0].getItem()->isInstalled());
        EXPECT_TRUE(SdkStorage::isInstalled(sdks() / folderOf(c.downloaded)));
    }
    m_events.settle(std::chrono::milliseconds(500));
    EXPECT_EQ(versionsOf(m_events.received(EVT_SDKS_DOWNLOADED)), optional(c.downloaded));
    EXPECT_EQ(versionsOf(m_events.received(EVT_SDKS_AVAILABLE)), optional(c.available));
    EXPECT_EQ(m_events.count(EVT_SDK_DOWNLOADED), c.downloaded.empty() ? 0u : 1u);
    for (const auto& sdk : manager().getSdks())
        EXPECT_FALSE(sdk->isProcessing()) << sdk->getVersion();
    // The list event comes first: the panel has its table before any announcement.
    EXPECT_EQ(m_events.order().front(), EVT_SDK_LIST_DOWNLOADED);
}

INSTANTIATE_TEST_SUITE_P(Cases, SdkUpdateCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });
