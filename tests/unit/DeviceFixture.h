/*
 * Device tests drive the real managers against a local server and observe them through queued
 * events. A test first writes its lists and archives into the catalogue folder, then calls
 * startServices, which serves that folder and stores the tokens of a signed-in account, and then
 * uses the fetch and download helpers, which start work and block until its event arrives. The
 * managers and settings are single instances reached through instance(), so the helpers read
 * results back from them and not from fixture members.
 */
#pragma once

// Shared by the device library tests: a home of their own, the local services serving a catalogue folder
// the test writes (device list, device archives, font list, font archives), a signed-in account, a
// recording user-interface bridge and the device events the managers queue.

#include "core/Events.h"
#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "devices/FontManager.h"
#include "services/Credentials.h"
#include "services/RetryPolicy.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"
#include "support/EventCollector.h"
#include "support/LocalServices.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace SdkManager::Testing {

class DeviceFixture : public ::testing::Test {
protected:
    static constexpr const char* listPath = "/production/api/lmr-product-onboarding/devices";
    static constexpr const char* fontListPath = "/production/api/lmr-product-onboarding/fonts";
    // For "pn-a" this gives listPath + "/pn-a/lmrInfo". The same text serves to inject faults for
    // one archive and to find its requests in the log.
    static std::string archivePath(const std::string& partNumber) {
        return std::string(listPath) + "/" + partNumber + "/lmrInfo";
    }

    // A test that wants automatic downloads (policy 0) or only a notice of new devices (policy 1)
    // sets the policy again before fetchList, because the finished list is what triggers either.
    void SetUp() override {
        isolateHome();
        // Transient faults are tried again by themselves: quickly here, so tests need not wait.
        RetryPolicy::Settings quick;
        // Only the delays are changed. The number of attempts keeps its default, and tests that
        // must exhaust every try read it from RetryPolicy::settings().attempts.
        quick.firstDelay = std::chrono::milliseconds(10);
        quick.longestDelay = std::chrono::milliseconds(40);
        RetryPolicy::setSettings(quick);
        curl_global_init(CURL_GLOBAL_ALL);
        for (auto type : {EVT_DEVICE_LIST_DOWNLOADED, EVT_FONT_LIST_DOWNLOADED})
            m_events.listen(type);
        m_events.listen(EVT_DEVICE_DOWNLOADED);
        m_events.listen(EVT_DEVICE_DELETED);
        m_events.listen(EVT_DEVICES_DOWNLOADED);
        m_events.listen(EVT_DEVICES_AVAILABLE);
        // No background downloads unless a test asks for them.
        settings().setDeviceUpdatePolicy(2);
    }

    static PersistedSettings& settings() { return PersistedSettings::instance(); }
    static DeviceManager& manager() { return DeviceManager::instance(); }
    // "Devices/" and "Fonts" are appended to this directly, so the download location has to end
    // with a separator.
    static std::string root() { return settings().getDownloadLocation().ToStdString(); }
    static std::string deviceFolder(const std::string& name) { return root() + "Devices/" + name; }
    static std::string fontsFolder() { return root() + "Fonts"; }

    // The default hash is the same for every entry, so publishing a device again without naming a
    // hash does not look like an update.
    static Json::Value entry(const std::string& name, const std::string& displayName,
                             const std::string& group, const std::string& partNumber,
                             const std::string& hash = "hash-1", bool upcoming = false) {
        Json::Value element(Json::objectValue);
        element["name"] = name;
        element["displayName"] = displayName;
        element["group"] = group;
        element["partNumber"] = partNumber;
        element["lmrInfoHash"] = hash;
        element["upcoming"] = upcoming;
        return element;
    }
    static std::string text(const Json::Value& value) {
        return Json::writeString(Json::StreamWriterBuilder(), value);
    }

    // Replaces the whole list. It may be called again while the services run: the next fetchList
    // then gets the new content.
    void writeList(const std::vector<Json::Value>& entries) {
        Json::Value array(Json::arrayValue);
        for (const Json::Value& element : entries)
            array.append(element);
        writeFile(m_catalogue / "devices/devices.json", text(array));
    }
    // Takes the body as it stands, for answers that are not JSON at all.
    void writeListBody(const std::string& body) { writeFile(m_catalogue / "devices/devices.json", body); }

    // A device archive whose "simulator.json" names the fonts given as {filename, type} ("" type: none).
    static ZipBuilder deviceArchive(const std::vector<std::pair<std::string, std::string>>& fonts = {}) {
        Json::Value simulator(Json::objectValue);
        Json::Value group(Json::objectValue);
        // Set explicitly so that an archive without fonts carries an empty array here and not a
        // missing key.
        group["fonts"] = Json::Value(Json::arrayValue);
        for (const auto& font : fonts) {
            Json::Value use(Json::objectValue);
            use["filename"] = font.first;
            if (!font.second.empty())
                use["type"] = font.second;
            group["fonts"].append(use);
        }
        // Appending to a key that does not exist yet turns its null value into an array. The
        // result is nested twice: {"fonts": [{"fonts": [...]}]}.
        simulator["fonts"].append(group);
        ZipBuilder zip;
        zip.file("simulator.json", text(simulator)).file("layouts/screen.xml", "<screen/>");
        return zip;
    }
    void writeArchive(const std::string& partNumber, const ZipBuilder& zip) {
        zip.writeTo(m_catalogue / ("devices/" + partNumber + ".zip"));
    }

    // The pairs are {name, hash}, unlike the {filename, type} pairs of deviceArchive.
    void writeFontList(const std::vector<std::pair<std::string, std::string>>& fonts) {
        Json::Value array(Json::arrayValue);
        for (const auto& font : fonts) {
            Json::Value element(Json::objectValue);
            element["name"] = font.first;
            element["fontHash"] = font.second;
            array.append(element);
        }
        writeFile(m_catalogue / "fonts/fonts.json", text(array));
    }
    // A font archive that holds "<name>.<type>" with the given content.
    void writeFontArchive(const std::string& name, const std::string& content,
                          const std::string& type = "cft") {
        ZipBuilder zip;
        zip.file(name + "." + type, content);
        zip.writeTo(m_catalogue / ("fonts/" + name + ".zip"));
    }

    void startServices(std::vector<std::string> arguments = {}) {
        // The catalogue option goes in front, followed by whatever the test passed. The services
        // must be running before signIn can ask them for tokens, and the tokens must be stored
        // before a manager makes its first request.
        arguments.insert(arguments.begin(), {"--catalogue", m_catalogue.path()});
        m_services = std::make_unique<LocalServices>(arguments);
        const LocalServices::Tokens tokens = m_services->signIn("production");
        Credentials::setTokens(tokens.accessToken, tokens.refreshToken, tokens.customerId);
    }

    // Runs the list procedure and waits for its event.
    ErrorCode fetchList() {
        // The count is taken before the work starts. With one list event already received the wait
        // is for the second, so an event from an earlier fetch in the same test cannot be taken
        // for the answer.
        const std::size_t before = m_events.count(EVT_DEVICE_LIST_DOWNLOADED);
        manager().downloadDevices();
        EXPECT_TRUE(m_events.waitForCount(EVT_DEVICE_LIST_DOWNLOADED, before + 1));
        return m_events.received(EVT_DEVICE_LIST_DOWNLOADED).back().getStatus();
    }
    ErrorCode fetchFontList() {
        const std::size_t before = m_events.count(EVT_FONT_LIST_DOWNLOADED);
        FontManager::instance().downloadFontList();
        EXPECT_TRUE(m_events.waitForCount(EVT_FONT_LIST_DOWNLOADED, before + 1));
        return m_events.received(EVT_FONT_LIST_DOWNLOADED).back().getStatus();
    }

    // Returns the manager's own record, not a copy, so flags set through it are seen by the
    // manager. The answer is null when no listed device has the name.
    static std::shared_ptr<Device> find(const std::string& name) {
        std::vector<std::shared_ptr<Device>> devices;
        manager().getDevices(devices);
        for (const auto& device : devices) {
            if (device->getName() == name)
                return device;
        }
        return nullptr;
    }

    // The count is the total since the test began, not the number still to come: after three
    // downloads, waiting for three more means passing 6. The returned vector also starts with the
    // earliest event.
    std::vector<DownloadedEvent<std::shared_ptr<Device>>> waitForDownloads(std::size_t count) {
        EXPECT_TRUE(m_events.waitForCount(EVT_DEVICE_DOWNLOADED, count));
        return m_events.received(EVT_DEVICE_DOWNLOADED);
    }
    ErrorCode downloadAndWait(const std::shared_ptr<Device>& device) {
        const std::size_t before = m_events.count(EVT_DEVICE_DOWNLOADED);
        manager().queueDownload(device);
        const auto events = waitForDownloads(before + 1);
        // A timed-out expectation does not end the function, so an empty result is possible here
        // and is answered with a failure status.
        return events.empty() ? ErrorCode(DeviceDownloadFailed) : events.back().getStatus();
    }

    // The targets of the requests the services received for paths that start with the prefix.
    std::vector<std::string> requestsTo(const std::string& prefix) const {
        std::vector<std::string> targets;
        for (const Json::Value& request : m_services->requestLog()) {
            const std::string path = request["path"].asString();
            // A path shorter than the prefix compares as different. The match is made on the path,
            // but the target is returned, in which the percent-encoding can be checked.
            if (path.compare(0, prefix.size(), prefix) == 0)
                targets.push_back(request["target"].asString());
        }
        return targets;
    }

    // Members are destroyed in reverse order, so the services stop before the collector and the
    // bridge go, and the catalogue folder outlives the server that reads it.
    TempDir m_catalogue;
    RecordingUiBridge m_bridge;
    EventCollector m_events;
    std::unique_ptr<LocalServices> m_services;
};

} // namespace SdkManager::Testing
