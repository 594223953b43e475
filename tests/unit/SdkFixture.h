#pragma once

// Shared by the SDK catalogue tests: a home of their own, the local services serving a catalogue folder the
// test writes, a recording user-interface bridge and the SDK events the manager queues.

#include "core/Events.h"
#include "sdk/Sdk.h"
#include "sdk/SdkManager.h"
#include "sdk/SdkStorage.h"
#include "services/RetryPolicy.h"
#include "storage/PersistedSettings.h"
#include "support/EventCollector.h"
#include "support/LocalServices.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace SdkManager::Testing {

// One list entry; "linux" is the archive name.
struct ListEntry {
    std::string title;
    std::string release;
    std::string version;
    std::string file;
    std::string sha256 = {}; // published only when set
};

// Makes a folder's entries impossible to rename or remove, even for root, while it lives; not every
// file system or user can.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const std::filesystem::path& folder)
        : m_descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
        m_set = m_descriptor >= 0 && ioctl(m_descriptor, FS_IOC_GETFLAGS, &m_flags) == 0 &&
                setFlags(m_flags | FS_IMMUTABLE_FL);
    }
    ~ImmutableFolder() {
        if (m_set)
            setFlags(m_flags);
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    bool isSet() const { return m_set; }

private:
    bool setFlags(int flags) { return ioctl(m_descriptor, FS_IOC_SETFLAGS, &flags) == 0; }

    int m_descriptor;
    int m_flags = 0;
    bool m_set = false;
};

class SdkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        // No background downloads unless a test asks for them.
        settings().setSdkUpdatePolicy(2);
    }

    // Everything but the update preference, which stays unset.
    void prepare() {
        isolateHome();
        // Transient faults are tried again by themselves: quickly here, so tests need not wait.
        RetryPolicy::Settings quick;
        quick.firstDelay = std::chrono::milliseconds(10);
        quick.longestDelay = std::chrono::milliseconds(40);
        RetryPolicy::setSettings(quick);
        curl_global_init(CURL_GLOBAL_ALL);
        m_events.listen(EVT_SDK_LIST_DOWNLOADED);
        m_events.listen(EVT_SDK_DOWNLOADED);
        m_events.listen(EVT_SDK_DELETED);
        m_events.listen(EVT_SDKS_DOWNLOADED);
        m_events.listen(EVT_SDKS_AVAILABLE);
    }

    static PersistedSettings& settings() { return PersistedSettings::instance(); }
    static SdkManager& manager() { return SdkManager::instance(); }
    static std::filesystem::path sdks() { return SdkStorage::root(); }

    static ListEntry entry(const std::string& version) {
        return {"Lumora " + version, "2025-01-01", version, "lumora-sdk-lin-" + version + ".zip"};
    }
    static std::string folderOf(const std::string& version) { return "lumora-sdk-lin-" + version; }

    void writeList(const std::string& body) { writeFile(m_catalogue / "sdks/sdks.json", body); }
    void writeList(std::initializer_list<ListEntry> entries) {
        std::string body = "[";
        for (const ListEntry& e : entries) {
            if (body.size() > 1)
                body += ",";
            body += "{\"title\":\"" + e.title + "\",\"release\":\"" + e.release + "\",\"version\":\"" +
                    e.version + "\",\"linux\":\"" + e.file + "\",\"mac\":\"m.zip\",\"windows\":\"w.zip\"" +
                    (e.sha256.empty() ? "" : ",\"sha256\":\"" + e.sha256 + "\"") + "}";
        }
        writeList(body + "]");
    }
    // A well-formed SDK archive: "bin/api.db" starting with the version, a tool in "bin", a library.
    static ZipBuilder sdkArchive(const std::string& version) {
        ZipBuilder zip;
        zip.directory("bin/")
            .file("bin/api.db", version + "\nschema\n")
            .file("bin/version.txt", version + "\n")
            .file("bin/lumorac", "#!/bin/sh\necho lumorac\n", ZipBuilder::Method::Deflated, 0644)
            .file("lib/runtime.txt", std::string(3000, 'r'));
        return zip;
    }
    void writeArchive(const std::string& file, const ZipBuilder& zip) {
        zip.writeTo(m_catalogue / ("sdks/" + file));
    }
    void writeArchive(const ListEntry& e) { writeArchive(e.file, sdkArchive(e.version)); }

    // An installation as an earlier run left it.
    void installOnDisk(const std::string& folder, const std::string& apiDb = "7.0.0\n") {
        writeFile((sdks() / folder / "bin" / "api.db").string(), apiDb);
    }

    void startServices(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {"--catalogue", m_catalogue.path()});
        m_services = std::make_unique<LocalServices>(arguments);
    }

    // Runs the list procedure and waits for its event.
    ErrorCode fetchList() {
        const std::size_t before = m_events.count(EVT_SDK_LIST_DOWNLOADED);
        manager().downloadSdkList();
        EXPECT_TRUE(m_events.waitForCount(EVT_SDK_LIST_DOWNLOADED, before + 1));
        return m_events.received(EVT_SDK_LIST_DOWNLOADED).back().getStatus();
    }

    std::shared_ptr<Sdk> find(const std::string& version) {
        for (const auto& sdk : manager().getSdks()) {
            if (sdk->getVersion() == version)
                return sdk;
        }
        return nullptr;
    }

    // Downloads (queued by the test) and waits for that many download events in all.
    std::vector<DownloadedEvent<std::shared_ptr<Sdk>>> waitForDownloads(std::size_t count) {
        EXPECT_TRUE(m_events.waitForCount(EVT_SDK_DOWNLOADED, count));
        return m_events.received(EVT_SDK_DOWNLOADED);
    }

    DeletedEvent<std::shared_ptr<Sdk>> deleteAndWait(const std::shared_ptr<Sdk>& sdk) {
        const std::size_t before = m_events.count(EVT_SDK_DELETED);
        manager().deleteSdk(sdk);
        EXPECT_TRUE(m_events.waitForCount(EVT_SDK_DELETED, before + 1));
        return m_events.received(EVT_SDK_DELETED).back();
    }

    // Nothing that looks installed, and no staging folder, is left for the folder.
    void expectNothingInstalled(const std::string& folder) {
        EXPECT_FALSE(pathExists((sdks() / folder / "bin" / "api.db").string())) << folder;
        EXPECT_FALSE(pathExists((sdks() / ("." + folder + ".partial")).string())) << folder;
    }

    TempDir m_catalogue;
    RecordingUiBridge m_bridge;
    EventCollector m_events;
    std::unique_ptr<LocalServices> m_services;
};

} // namespace SdkManager::Testing
