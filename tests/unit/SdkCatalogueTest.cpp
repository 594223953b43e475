// The SDK list and the disk scan: what records the catalogue holds after a list procedure.
#include "SdkFixture.h"

#include "support/WxStringPrinter.h"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const char* const kSdkPath = "/production/developer/downloads/lumora/sdks/";

std::vector<std::string> requestedPaths(const LocalServices& services, const std::string& method) {
    std::vector<std::string> paths;
    for (const Json::Value& entry : services.requestLog()) {
        if (entry["method"].asString() == method)
            paths.push_back(entry["path"].asString());
    }
    return paths;
}

} // namespace

using SdkList = SdkFixture;

TEST_F(SdkList, RecordsFollowDocumentOrderAndSkipElementsOfTheWrongType) {
    writeList(R"([
        {"title": "Lumora 8.0.0", "release": "2024-09-17", "version": "8.0.0", "linux": "sdk-8.0.0.zip",
         "mac": "mac.zip", "windows": "win.zip", "extra": {"ignored": true}},
        42, "text", null, [1, 2],
        {"title": "Lumora 8.2.0 Beta 1", "release": "2025-02-03", "version": "8.2.0.1", "linux": "sdk-8.2.0.1.zip"},
        {"title": "Only a title"},
        {"title": 5, "release": false, "version": "7.4.3", "linux": ["sdk-7.4.3.zip"]},
        {"title": "Lumora 8.0.0", "release": "2024-09-17", "version": "8.0.0", "linux": "sdk-8.0.0.zip"}
    ])");
    writeArchive("sdk-8.0.0.zip", sdkArchive("8.0.0"));
    startServices();

    EXPECT_TRUE(fetchList().isSuccess());

    struct Expected {
        std::string title, release, version, file;
        bool prerelease;
    };
    const std::vector<Expected> expected = {
        {"Lumora 8.0.0", "2024-09-17", "8.0.0", "sdk-8.0.0.zip", false},
        {"Lumora 8.2.0 Beta 1", "2025-02-03", "8.2.0.1", "sdk-8.2.0.1.zip", true},
        {"Only a title", "", "", "", false},
        {"", "", "7.4.3", "", false},
        // Equal entries are not merged.
        {"Lumora 8.0.0", "2024-09-17", "8.0.0", "sdk-8.0.0.zip", false},
    };
    const auto records = manager().getSdks();
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->getTitle(), expected[i].title);
        EXPECT_EQ(records[i]->getRelease(), expected[i].release);
        EXPECT_EQ(records[i]->getVersion(), expected[i].version);
        EXPECT_EQ(records[i]->getFile(), expected[i].file);
        EXPECT_EQ(records[i]->isPrerelease(), expected[i].prerelease);
        EXPECT_TRUE(records[i]->isOnServer());
        EXPECT_FALSE(records[i]->isInstalled());
        EXPECT_FALSE(records[i]->isProcessing());
    }
    // Not installed: the size is the archive's "content-length".
    const auto archiveSize = static_cast<std::int64_t>(sdkArchive("8.0.0").bytes().size());
    EXPECT_EQ(records[0]->getSize(), archiveSize);
    EXPECT_EQ(records[4]->getSize(), archiveSize);
}

TEST_F(SdkList, TextThatIsNotJsonIsReportedAndTheDiskStillScanned) {
    writeList("<html>maintenance</html>");
    installOnDisk("sdk-6.1.0", "6.1.0\n");
    startServices();

    const ErrorCode status = fetchList();

    EXPECT_EQ(status.value(), 16777217u);
    const auto records = manager().getSdks();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->getVersion(), "6.1.0");
    EXPECT_TRUE(records[0]->isInstalled());
    EXPECT_FALSE(records[0]->isOnServer());
}

TEST_F(SdkList, AnEmptyListLeavesEveryFolderAsAnOnDiskRecord) {
    writeList("[]");
    installOnDisk("sdk-a", "6.1.0\n");
    installOnDisk("sdk-b", "6.2.0\n");
    startServices();

    EXPECT_TRUE(fetchList().isSuccess());

    std::vector<std::string> versions;
    for (const auto& sdk : manager().getSdks())
        versions.push_back(sdk->getVersion());
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::string>{"6.1.0", "6.2.0"}));
}

TEST_F(SdkList, AFailedFetchWithNothingCachedStillListsTheInstalledSdks) {
    // No "sdks.json" in the catalogue folder: the site answers 404.
    installOnDisk("sdk-6.1.0", "6.1.0\n");
    settings().setSdkUpdatePolicy(0);
    startServices();

    EXPECT_EQ(fetchList().value(), 50332052u);
    m_events.settle(std::chrono::milliseconds(300));

    // What is on disk stays usable (current SDK, deletion); the catalogue says it is not a fetched list.
    const auto records = manager().getSdks();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->getVersion(), "6.1.0");
    EXPECT_TRUE(records[0]->isInstalled());
    EXPECT_FALSE(records[0]->isOnServer());
    EXPECT_EQ(manager().staleListTime(), 0);
    // Nothing is announced or downloaded from a list that did not come.
    EXPECT_EQ(m_events.count(EVT_SDKS_AVAILABLE) + m_events.count(EVT_SDKS_DOWNLOADED), 0u);
}

TEST_F(SdkList, FoldersTheListDoesNotNameBecomeOnDiskRecords) {
    writeList({entry("8.0.0")});
    // Settings recorded when a prerelease was installed.
    settings().setSdkVersion("sdk-beta", "8.1.0.2");
    settings().setSdkTitle("sdk-beta", "Lumora 8.1.0 Beta 2");
    settings().setSdkRelease("sdk-beta", "2025-01-20");
    installOnDisk("sdk-beta", "ignored\n");
    // Only "version.txt": known version, not installed.
    writeFile((sdks() / "sdk-6.4.2" / "bin" / "version.txt").string(), "6.4.2\nsecond line\n");
    // Only "api.db": its first line is the version.
    installOnDisk("sdk-6.3.0", "6.3.0\nbinary\x01\x02");
    // Neither: the version stays empty.
    writeFile((sdks() / "sdk-unknown" / "readme.txt").string(), "x");
    // Never records: a hidden folder, a plain file, the folder of a listed archive.
    installOnDisk(".hidden-sdk", "9.9.9\n");
    writeFile((sdks() / "loose-file.zip").string(), "x");
    writeFile((sdks() / folderOf("8.0.0") / "partial.txt").string(), "no api.db here");
    startServices();

    EXPECT_TRUE(fetchList().isSuccess());

    struct Expected {
        std::string file, title, release, version;
        bool installed;
    };
    const std::vector<Expected> expected = {
        {"sdk-beta.zip", "Lumora 8.1.0 Beta 2", "2025-01-20", "8.1.0.2", true},
        {"sdk-6.4.2.zip", "Lumora 6.4.2", "Unreleased", "6.4.2", false},
        {"sdk-6.3.0.zip", "Lumora 6.3.0", "Unreleased", "6.3.0", true},
        {"sdk-unknown.zip", "Lumora ", "Unreleased", "", false},
    };
    const auto records = manager().getSdks();
    ASSERT_EQ(records.size(), expected.size() + 1);
    EXPECT_EQ(records[0]->getFile(), entry("8.0.0").file);
    EXPECT_TRUE(records[0]->isOnServer());
    EXPECT_FALSE(records[0]->isInstalled());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        const auto it = std::find_if(records.begin() + 1, records.end(),
                                     [&](const auto& sdk) { return sdk->getFile() == e.file; });
        ASSERT_NE(it, records.end());
        EXPECT_EQ((*it)->getTitle(), e.title);
        EXPECT_EQ((*it)->getRelease(), e.release);
        EXPECT_EQ((*it)->getVersion(), e.version);
        EXPECT_EQ((*it)->isInstalled(), e.installed);
        EXPECT_FALSE((*it)->isOnServer());
        EXPECT_EQ((*it)->isPrerelease(), e.version == "8.1.0.2");
    }
}

TEST_F(SdkList, InstalledSizesComeFromTheFolderAndTheOthersFromTheSite) {
    writeList({entry("8.0.0"), entry("7.4.3")});
    writeArchive(entry("7.4.3"));
    writeFile((sdks() / folderOf("8.0.0") / "bin" / "api.db").string(), std::string(1500, 'a'));
    writeFile((sdks() / folderOf("8.0.0") / "lib" / "deep" / "data").string(), std::string(2500, 'b'));
    startServices();

    EXPECT_TRUE(fetchList().isSuccess());

    EXPECT_EQ(find("8.0.0")->getSize(), 4000);
    EXPECT_TRUE(find("8.0.0")->isInstalled());
    EXPECT_EQ(find("7.4.3")->getSize(), static_cast<std::int64_t>(sdkArchive("7.4.3").bytes().size()));
    // One HEAD request, for the SDK that is not installed.
    EXPECT_EQ(requestedPaths(*m_services, "HEAD"),
              std::vector<std::string>{std::string(kSdkPath) + entry("7.4.3").file});
}

TEST_F(SdkList, LeftoversOfAnInterruptedInstallationAreRemoved) {
    writeList({entry("8.0.0")});
    writeFile((sdks() / ("." + folderOf("8.0.0") + ".partial") / "bin" / "api.db").string(), "8.0.0\n");
    writeFile((sdks() / ".sdk-old.removing" / "bin" / "api.db").string(), "6.0.0\n");
    writeFile((sdks() / ".my-notes" / "note.txt").string(), "mine");
    startServices();

    EXPECT_TRUE(fetchList().isSuccess());

    EXPECT_FALSE(find("8.0.0")->isInstalled());
    EXPECT_FALSE(pathExists((sdks() / ("." + folderOf("8.0.0") + ".partial")).string()));
    EXPECT_FALSE(pathExists((sdks() / ".sdk-old.removing").string()));
    EXPECT_TRUE(pathExists((sdks() / ".my-notes" / "note.txt").string()));
    EXPECT_EQ(manager().getSdks().size(), 1u);
}

TEST_F(SdkList, ARepeatedFetchReplacesTheCatalogueAndKeepsADownloadInProgress) {
    writeList({entry("8.0.0"), entry("7.4.3")});
    writeArchive(entry("7.4.3"));
    startServices();
    EXPECT_TRUE(fetchList().isSuccess());
    const auto downloading = find("7.4.3");
    m_services->setLatency(1500, std::string(kSdkPath) + entry("7.4.3").file);
    manager().queueDownload(downloading);
    writeList({entry("8.1.0"), entry("8.0.0"), entry("7.4.3")});

    EXPECT_TRUE(fetchList().isSuccess());

    std::vector<std::string> versions;
    for (const auto& sdk : manager().getSdks())
        versions.push_back(sdk->getVersion());
    EXPECT_EQ(versions, (std::vector<std::string>{"8.1.0", "8.0.0", "7.4.3"}));
    // The record being downloaded is still the catalogue's, so its outcome reaches its row.
    EXPECT_EQ(find("7.4.3"), downloading);
    EXPECT_TRUE(downloading->isProcessing());
    ASSERT_TRUE(m_events.waitForCount(EVT_SDK_DOWNLOADED, 1));
    EXPECT_EQ(m_events.received(EVT_SDK_DOWNLOADED)[0].getItem(), find("7.4.3"));
    EXPECT_TRUE(find("7.4.3")->isInstalled());
}

TEST_F(SdkList, ArchiveNamesThatAreNotOnePlainFileNameNeverTouchTheDisk) {
    // A folder beside "Sdks" that "../outside.zip" would name, installed-looking.
    const std::filesystem::path outside = sdks().parent_path().parent_path() / "outside";
    writeFile((outside / "bin" / "api.db").string(), "9.0.0\n");
    writeList(R"([
        {"title": "Escape", "release": "r", "version": "9.0.0", "linux": "../outside.zip"},
        {"title": "Nested", "release": "r", "version": "9.1.0", "linux": "a/b.zip"},
        {"title": "Absolute", "release": "r", "version": "9.2.0", "linux": "/tmp/abs.zip"},
        {"title": "Dots", "release": "r", "version": "9.3.0", "linux": ".."},
        {"title": "Hidden", "release": "r", "version": "9.4.0", "linux": ".partial.zip"},
        {"title": "Empty", "release": "r", "version": "9.5.0", "linux": ""},
        {"title": "Fine", "release": "r", "version": "7.0.0", "linux": "sdk-7.0.0.zip"}
    ])");
    writeArchive("sdk-7.0.0.zip", sdkArchive("7.0.0"));
    settings().setSdkUpdatePolicy(1);
    startServices();

    EXPECT_TRUE(fetchList().isSuccess());
    // The newest SDK that can be downloaded is announced, not one of the hostile ones.
    ASSERT_TRUE(m_events.waitForCount(EVT_SDKS_AVAILABLE, 1));
    EXPECT_EQ(m_events.received(EVT_SDKS_AVAILABLE)[0].getItems()[0]->getVersion(), "7.0.0");

    const auto records = manager().getSdks();
    ASSERT_EQ(records.size(), 7u);
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        SCOPED_TRACE(records[i]->getTitle());
        EXPECT_FALSE(records[i]->hasUsableFile());
        EXPECT_FALSE(records[i]->isInstalled());
        EXPECT_EQ(records[i]->getSize(), 0);
        // A click could not start anything: nothing is queued and the deletion refuses.
        manager().queueDownload(records[i]);
        EXPECT_FALSE(records[i]->isProcessing());
        EXPECT_FALSE(deleteAndWait(records[i]).getResult());
    }
    m_events.settle(std::chrono::milliseconds(300));
    EXPECT_EQ(m_events.count(EVT_SDK_DOWNLOADED), 0u);
    EXPECT_EQ(readFile((outside / "bin" / "api.db").string()), "9.0.0\n");
    // Only the plain name was asked about.
    EXPECT_EQ(requestedPaths(*m_services, "HEAD"),
              std::vector<std::string>{std::string(kSdkPath) + "sdk-7.0.0.zip"});
    EXPECT_TRUE(requestedPaths(*m_services, "GET").size() >= 1u);
    for (const std::string& path : requestedPaths(*m_services, "GET"))
        EXPECT_TRUE(path.find("outside") == std::string::npos && path.find("abs.zip") == std::string::npos)
            << path;
}

TEST_F(SdkList, DisplayOrderIsNewestFirstWithUnparsableVersionsLast) {
    std::vector<std::shared_ptr<Sdk>> records;
    for (const char* version : {"7.4.3", "nonsense", "8.0.0", "", "8.2.0.1", "7.10.0", "8.0.0"})
        records.push_back(std::make_shared<Sdk>("t", "r", version, "f.zip", 0));
    const auto unparsableFirst = records[1];

    SdkManager::SdkManager::sortForDisplay(records);

    std::vector<std::string> versions;
    for (const auto& sdk : records)
        versions.push_back(sdk->getVersion());
    EXPECT_EQ(versions,
              (std::vector<std::string>{"8.2.0.1", "8.0.0", "8.0.0", "7.10.0", "7.4.3", "nonsense", ""}));
    EXPECT_EQ(records[5], unparsableFirst);
}

TEST(SdkCustomLocation, MinimumVersionRule) {
    struct Case {
        const char* version;
        bool tooOld;
    };
    for (const Case& c : {Case{"7.1.1", true}, Case{"7.2.0.1", true}, Case{"not a version", true},
                          Case{"7.2.0", false}, Case{"7.2.1", false}, Case{"8.0.0", false}})
        EXPECT_EQ(SdkManager::SdkManager::isTooOldForCustomLocation(c.version), c.tooOld) << c.version;
}
