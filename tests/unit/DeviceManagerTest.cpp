// ctest-resource-lock: keyring
#include "DeviceFixture.h"

#include "devices/DeviceList.h"
#include "services/ListCache.h"
#include "storage/FileDigest.h"

#include <wx/log.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include <unistd.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// Keeps the order of the input, so comparing the result with a literal also checks the order of
// devices.
std::vector<wxString> namesOf(const std::vector<std::shared_ptr<Device>>& devices) {
    std::vector<wxString> names;
    for (const auto& device : devices)
        names.push_back(device->getName());
    return names;
}

class DeviceManagerTest : public DeviceFixture {};

} // namespace

TEST_F(DeviceManagerTest, ListMergesPartNumbersAndKeepsRecordsOnTheNextList) {
    // The first and third entries share the display name "Alpha" and become one record. It takes
    // its name from the first, so "alpha-2" does not appear as a device.
    writeList({entry("alpha", "Alpha", "Group", "pn-a1"), entry("beta", "Beta", "Group", "pn-b"),
               entry("alpha-2", "Alpha", "Group", "pn-a2")});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    std::vector<std::shared_ptr<Device>> devices;
    manager().getDevices(devices);
    EXPECT_EQ(namesOf(devices), (std::vector<wxString>{"beta", "alpha"})); // descending display names
    const auto alpha = find("alpha");
    alpha->setProcessing(true); // a flag the next list must leave alone
    EXPECT_EQ(alpha->getPartNumbers(), (std::vector<wxString>{"pn-a1", "pn-a2"}));

    ASSERT_TRUE(fetchList().isSuccess());
    EXPECT_EQ(find("alpha"), alpha) << "the same record lives on";
    EXPECT_TRUE(alpha->isProcessing());
    // Merging appends without looking for duplicates, so two lists with two numbers each leave
    // four on the surviving record.
    EXPECT_EQ(alpha->getPartNumbers(), (std::vector<wxString>{"pn-a1", "pn-a2", "pn-a1", "pn-a2"}));
}

TEST_F(DeviceManagerTest, ListFailuresCarryTheirStatus) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    startServices();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::uint32_t value;
    };
    // Both HTTP results are 50331648 plus the status: adding 500 gives 50332148 and adding 401
    // gives 50332049. The 401 is given twice because the first one makes the client renew its
    // tokens and ask again; a single one would be cured by that.
    const Case cases[] = {
        {"server error", [&] { m_services->setNextStatus(listPath, 500); }, 50332148u},
        {"expired login", [&] { m_services->setNextStatus(listPath, 401, 2); }, 50332049u},
        {"not JSON", [&] { writeListBody("<html>maintenance</html>"); }, 16777218u},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(fetchList().value(), c.value) << c.what;
    }
    // With no kept list and nothing installed there is nothing to fall back on, so the catalogue
    // stays empty after all three failures.
    std::vector<std::shared_ptr<Device>> devices;
    manager().getDevices(devices);
    EXPECT_TRUE(devices.empty());
}

TEST_F(DeviceManagerTest, AutomaticFirstRunQueuesEveryDeviceInOneEvent) {
    // This replaces the policy 2 from SetUp and must come before fetchList, whose result starts
    // the automatic downloads.
    settings().setDeviceUpdatePolicy(0);
    std::vector<Json::Value> list;
    for (const char* name : {"delta", "charlie", "bravo"}) {
        list.push_back(entry(name, name, "Group", std::string("pn-") + name));
        writeArchive(std::string("pn-") + name, deviceArchive());
    }
    list.push_back(entry("future", "Future", "Group", "pn-future", "hash-1", true));
    writeArchive("pn-future", deviceArchive());
    writeList(list);
    startServices();

    ASSERT_TRUE(fetchList().isSuccess());
    const auto downloads = waitForDownloads(4);
    // The wait above returns as soon as four downloads are reported. The extra time lets a surplus
    // or late event arrive before the exact counts are checked.
    m_events.settle(std::chrono::milliseconds(300));

    ASSERT_EQ(m_events.count(EVT_DEVICES_DOWNLOADED), 1u);
    EXPECT_EQ(m_events.count(EVT_DEVICES_AVAILABLE), 0u);
    const auto queued = m_events.received(EVT_DEVICES_DOWNLOADED).front().getItems();
    // Catalogue order (descending character codes: capitals last), the upcoming device included.
    EXPECT_EQ(namesOf(queued), (std::vector<wxString>{"delta", "charlie", "bravo", "future"}));
    ASSERT_EQ(downloads.size(), 4u);
    // Comparing the pointers pairwise shows that downloads finish in the order of the batch event
    // and that both events carry the same record.
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        EXPECT_EQ(downloads[i].getItem(), queued[i]);
        EXPECT_TRUE(downloads[i].getStatus().isSuccess());
        EXPECT_TRUE(queued[i]->isInstalled());
    }
    // The agreement was checked once for the whole batch, on the user-interface thread.
    EXPECT_EQ(m_bridge.agreements().size(), 1u);
}

TEST_F(DeviceManagerTest, AutomaticSkipsInstalledCurrentDevicesAndQueuesUpdatedOnes) {
    settings().setDeviceUpdatePolicy(0);
    // Both devices have "same" stored below. The list repeats it for "current" and publishes "new"
    // for "changed", so just one of them differs.
    writeList({entry("current", "Current", "Group", "pn-current", "same"),
               entry("changed", "Changed", "Group", "pn-changed", "new")});
    // "current" gets no archive, so a wrongly queued download of it would show up as one more
    // event.
    writeArchive("pn-changed", deviceArchive());
    for (const char* name : {"current", "changed"}) {
        writeFile(deviceFolder(name) + "/simulator.json", "{}");
        settings().setDeviceHash(name, "same");
    }
    startServices();

    ASSERT_TRUE(fetchList().isSuccess());
    const auto downloads = waitForDownloads(1);
    m_events.settle(std::chrono::milliseconds(300));
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].getItem()->getName(), "changed");
    // A finished download stores the listed hash over the old one. That is what clears the update
    // mark and keeps the next list from queuing the device again.
    EXPECT_EQ(settings().getDeviceHash("changed"), "new");
    EXPECT_FALSE(downloads[0].getItem()->isUpdated());
}

TEST_F(DeviceManagerTest, NotifyMeListsOnlyFirstSeenDevicesThatNeedAction) {
    settings().setDeviceUpdatePolicy(1);
    // Seen in an earlier run: never listed again, even with an update.
    settings().setFirstSeen("seen-updated");
    writeFile(deviceFolder("seen-updated") + "/simulator.json", "{}");
    settings().setDeviceHash("seen-updated", "old");
    // First seen now but already installed and current: nothing to do.
    writeFile(deviceFolder("fresh-current") + "/simulator.json", "{}");
    settings().setDeviceHash("fresh-current", "hash-1");
    // Two conditions have to hold together. "seen-updated" needs a download but was seen before,
    // and "fresh-current" is new but already installed with the listed hash. The remaining two are
    // new and not installed, and being upcoming does not exclude a device.
    writeList({entry("seen-updated", "Seen", "Group", "pn-1", "new"),
               entry("fresh-current", "Fresh current", "Group", "pn-2"),
               entry("fresh", "Fresh", "Group", "pn-3"),
               entry("fresh-upcoming", "Fresh upcoming", "Group", "pn-4", "hash-1", true)});
    startServices();

    ASSERT_TRUE(fetchList().isSuccess());
    m_events.settle(std::chrono::milliseconds(500));
    ASSERT_EQ(m_events.count(EVT_DEVICES_AVAILABLE), 1u);
    // In descending order "Fresh upcoming" precedes "Fresh", since a name sorts above its own
    // beginning.
    EXPECT_EQ(namesOf(m_events.received(EVT_DEVICES_AVAILABLE).front().getItems()),
              (std::vector<wxString>{"fresh-upcoming", "fresh"}));
    EXPECT_EQ(m_events.count(EVT_DEVICES_DOWNLOADED), 0u);
    EXPECT_EQ(m_events.count(EVT_DEVICE_DOWNLOADED), 0u);
    EXPECT_FALSE(find("fresh")->isProcessing());
}

TEST_F(DeviceManagerTest, PreferenceTwoPostsNothingAndQueuesNothing) {
    settings().setDeviceUpdatePolicy(2);
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    // There is no event to wait for when nothing should happen, so the test gives late ones half a
    // second to appear.
    m_events.settle(std::chrono::milliseconds(500));
    EXPECT_EQ(m_events.count(EVT_DEVICES_AVAILABLE) + m_events.count(EVT_DEVICES_DOWNLOADED) +
                  m_events.count(EVT_DEVICE_DOWNLOADED),
              0u);
    // The request log is checked as well, because a download under way without having posted its
    // event yet would pass the counts above.
    EXPECT_TRUE(requestsTo(archivePath("pn-a")).empty());
}

TEST_F(DeviceManagerTest, QueuedDevicesDownloadOneAfterAnotherInOrder) {
    // Part numbers with characters that must be encoded in the address.
    const std::vector<std::string> partNumbers = {"pn 1", "pn&2", "pn#3"};
    std::vector<Json::Value> list;
    for (std::size_t i = 0; i < partNumbers.size(); ++i) {
        const std::string name = "dev" + std::to_string(i);
        // The hash contains the device's name, so a value stored under the wrong device would be
        // noticed.
        list.push_back(entry(name, name, "Group", partNumbers[i], "hash-" + name));
        writeArchive(partNumbers[i], deviceArchive());
    }
    writeList(list);
    // The added latency keeps the first archive busy while the other two are queued, so they
    // really have to wait their turn.
    startServices({"--latency", "100"});
    ASSERT_TRUE(fetchList().isSuccess());

    // This order differs from both the list (0, 1, 2) and the catalogue (2, 1, 0), so neither can
    // pass for the order of queuing.
    const std::vector<std::shared_ptr<Device>> queued = {find("dev2"), find("dev0"), find("dev1")};
    for (const auto& device : queued) {
        manager().queueDownload(device);
        EXPECT_TRUE(device->isProcessing());
    }
    const auto downloads = waitForDownloads(3);
    ASSERT_EQ(downloads.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(queued[i]->getName().ToStdString());
        EXPECT_EQ(downloads[i].getItem(), queued[i]);
        EXPECT_TRUE(downloads[i].getStatus().isSuccess());
        EXPECT_TRUE(queued[i]->isInstalled());
        EXPECT_FALSE(queued[i]->isProcessing());
        EXPECT_TRUE(pathExists(deviceFolder(queued[i]->getName().ToStdString()) + "/simulator.json"));
        EXPECT_EQ(settings().getDeviceHash(queued[i]->getName()), "hash-" + queued[i]->getName());
    }
    // Each download first removed what was there, and the archives were fetched one at a time, in order.
    EXPECT_EQ(m_events.count(EVT_DEVICE_DELETED), 3u);
    // The trailing slash leaves out the request for the list itself, whose path ends before it.
    const auto fetched = requestsTo(std::string(listPath) + "/");
    ASSERT_EQ(fetched.size(), 3u);
    // '#' becomes %23, so "pn#3" is sent as "pn%233". Left as it is, the character would begin a
    // fragment and the number would be cut off in the request. In the same way the space becomes
    // %20 and '&' becomes %26.
    EXPECT_NE(fetched[0].find("pn%233"), std::string::npos) << fetched[0];
    EXPECT_NE(fetched[1].find("pn%201"), std::string::npos) << fetched[1];
    EXPECT_NE(fetched[2].find("pn%262"), std::string::npos) << fetched[2];
}

TEST_F(DeviceManagerTest, FailedArchiveDownloadsReportDeviceDownloadFailed) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    writeArchive("pn-a", deviceArchive());
    // An earlier installation, removed before the download starts.
    writeFile(deviceFolder("alpha") + "/simulator.json", "{}");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto alpha = find("alpha");
    ASSERT_TRUE(alpha->isInstalled());

    // One 404 is enough because it is not tried again, unlike the dropped connection below, which
    // needs one fault for each attempt.
    m_services->setNextStatus(archivePath("pn-a"), 404);
    EXPECT_EQ(downloadAndWait(alpha).value(), 16777216u);
    // A transient fault fails only once every try has met it.
    m_services->dropConnection(archivePath("pn-a"), RetryPolicy::settings().attempts);
    EXPECT_EQ(downloadAndWait(alpha).value(), 16777216u);

    // The earlier installation is gone although nothing replaced it: the old files are removed
    // before the archive is requested, and a failure does not bring them back.
    EXPECT_FALSE(alpha->isInstalled());
    EXPECT_FALSE(alpha->isProcessing());
    EXPECT_FALSE(pathExists(deviceFolder("alpha")));
    EXPECT_TRUE(settings().getDeviceHash("alpha").empty());
}

TEST_F(DeviceManagerTest, ArchiveWithoutSimulatorJsonFailsAndTheNextRunSeesAnUpdate) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a", "hash-a")});
    ZipBuilder archive;
    archive.file("layouts/screen.xml", "<screen/>");
    writeArchive("pn-a", archive);
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto alpha = find("alpha");

    // The archive downloads and unpacks without error; the missing "simulator.json" is what fails
    // it. No hash is stored for such a device.
    EXPECT_EQ(downloadAndWait(alpha).value(), 16777230u);
    EXPECT_FALSE(alpha->isInstalled());
    EXPECT_TRUE(settings().getDeviceHash("alpha").empty());
    EXPECT_TRUE(pathExists(deviceFolder("alpha") + "/layouts/screen.xml")) << "its files were extracted";

    // The next run's list finds the folder: installed, and updated since no fingerprint was stored.
    DeviceSet nextRun;
    // The manager's record already knows the failed state, so the list is parsed into a separate
    // set to get the view of a newly started program. The folder makes the device installed, and
    // the absent hash differs from "hash-a", which makes it updated and so due for another
    // download.
    parseDeviceList(
        text([&] {
            Json::Value array(Json::arrayValue);
            array.append(entry("alpha", "Alpha", "Group", "pn-a", "hash-a"));
            return array;
        }()),
        [&](const std::shared_ptr<Device>& device, const wxString& pn) { mergeDevice(nextRun, device, pn); });
    ASSERT_EQ(nextRun.size(), 1u);
    EXPECT_TRUE((*nextRun.begin())->isInstalled());
    EXPECT_TRUE((*nextRun.begin())->isUpdated());
}

TEST_F(DeviceManagerTest, FailedExtractionLeavesNoFolderBehind) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    // The server delivers this file normally, so the transfer succeeds and the failure comes from
    // unpacking.
    writeFile(m_catalogue / "devices/pn-a.zip", "this is not a zip archive");
    // Left by an interrupted run: must not survive, nor be mistaken for the device.
    writeFile(root() + "Devices/.alpha.partial/stale.txt", "stale");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    const ErrorCode status = downloadAndWait(find("alpha"));
    EXPECT_FALSE(status.isSuccess());
    EXPECT_EQ(status.category(), ErrorCategory::General);
    EXPECT_FALSE(pathExists(deviceFolder("alpha")));
    // Covers both the stale file placed above and whatever this attempt put into the staging
    // folder.
    EXPECT_FALSE(pathExists(root() + "Devices/.alpha.partial"));
    EXPECT_FALSE(find("alpha")->isInstalled());
}

TEST_F(DeviceManagerTest, AnUnwritableDevicesFolderNeverReachesTheToolkitsLog) {
    // In the program the toolkit's log opens boxes of its own; the failure must be reported once, by us.
    struct RecordingLog : wxLog {
        std::vector<wxString> messages;
        void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { messages.push_back(text); }
    };
    // SetActiveTarget hands back the previous target, which is kept so that it can be restored.
    // The raw pointer stays valid because the toolkit does not delete the active target before the
    // swap below.
    auto* log = new RecordingLog;
    std::unique_ptr<wxLog> previous(wxLog::SetActiveTarget(log));
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    writeArchive("pn-a", deviceArchive());
    // A plain file takes the folder's name, so neither the folder nor anything below it can be
    // created, whatever rights the test runs with.
    writeFile(root() + "Devices", "a file where the folder goes");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    EXPECT_FALSE(downloadAndWait(find("alpha")).isSuccess());
    // Messages logged on other threads are held back until the main thread flushes them. Without
    // this the list could look empty while messages were still waiting.
    wxLog::FlushActive();
    // Copied before the next line, which deletes the recording target and its list with it. That
    // line also returns ownership of the previous target to the toolkit.
    const std::vector<wxString> logged = log->messages;
    delete wxLog::SetActiveTarget(previous.release());
    EXPECT_EQ(logged, std::vector<wxString>{});
}

TEST_F(DeviceManagerTest, DeviceFontsAreFetchedAndHostileFontNamesRefused) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a"), entry("evil", "Evil", "Group", "pn-e")});
    // The three fonts take different paths: one without a type, which is stored as ".cft", one
    // built-in font that must not be requested, and one whose type "fnt" becomes the extension.
    writeArchive("pn-a", deviceArchive({{"LumoraSans-14", ""}, {"FNT_DIGI_20", ""}, {"LumoraIcons", "fnt"}}));
    writeArchive("pn-e", deviceArchive({{"../escape", ""}}));
    writeFontList({{"LumoraSans-14", "f1"}, {"LumoraIcons", "f2"}});
    writeFontArchive("LumoraSans-14", "sans");
    writeFontArchive("LumoraIcons", "icons", "fnt");
    startServices();
    // The font list comes first because it supplies the hashes. The ".md5" file checked below
    // holds the listed "f1" and not a digest of the font's content.
    ASSERT_TRUE(fetchFontList().isSuccess());
    ASSERT_TRUE(fetchList().isSuccess());

    EXPECT_TRUE(downloadAndWait(find("alpha")).isSuccess());
    EXPECT_EQ(readFile(fontsFolder() + "/LumoraSans-14.cft"), "sans");
    EXPECT_EQ(readFile(fontsFolder() + "/LumoraSans-14.md5"), "f1");
    EXPECT_EQ(readFile(fontsFolder() + "/LumoraIcons.fnt"), "icons");
    EXPECT_EQ(requestsTo(std::string(fontListPath) + "/font").size(), 2u) << "built-in fonts are not fetched";

    EXPECT_EQ(downloadAndWait(find("evil")).value(), 16777230u);
    // Joined to the fonts folder, "../escape" would lead one level up, to "escape.cft" directly in
    // the download location. The whole device is refused, not just the font.
    EXPECT_FALSE(pathExists(root() + "escape.cft"));
    EXPECT_FALSE(find("evil")->isInstalled());
}

TEST_F(DeviceManagerTest, SimulatorJsonOfUnexpectedShapeDoesNotStopTheProgram) {
    // Each text is valid JSON with a wrong type somewhere: an array at the top, a string in place
    // of an array, numbers and objects in place of font entries, and a numeric "type" on a
    // built-in font.
    const std::string shapes[] = {
        R"([1, 2])",
        R"({"fonts": "none"})",
        R"({"fonts": [5, {"fonts": {"filename": "x"}}, {"fonts": [7, {"filename": 3}, {"type": "cft"}]}]})",
        R"({"fonts": [{"fonts": [{"filename": "FNT_DIGI_12", "type": 12}]}]})",
    };
    std::vector<Json::Value> list;
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        const std::string pn = "pn-" + std::to_string(i);
        list.push_back(entry("shape" + std::to_string(i), "Shape " + std::to_string(i), "Group", pn));
        ZipBuilder zip;
        zip.file("simulator.json", shapes[i]);
        writeArchive(pn, zip);
    }
    writeList(list);
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        const auto device = find("shape" + std::to_string(i));
        // Entries of the wrong kind are passed over and do not fail the download. An uncaught JSON
        // exception here would end the test program.
        EXPECT_TRUE(downloadAndWait(device).isSuccess()) << shapes[i];
        EXPECT_TRUE(device->isInstalled()) << shapes[i];
    }
}

TEST_F(DeviceManagerTest, DeletionRemovesTheFolderAndSucceedsWhenItIsGone) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    writeFile(deviceFolder("alpha") + "/.hidden", "x");
    writeFile(deviceFolder("alpha") + "/sub/file", "y");
    // A link inside points outside: the target must survive.
    TempDir outside;
    writeFile(outside / "keep.txt", "keep");
    std::filesystem::create_directory_symlink(outside.path(), deviceFolder("alpha") + "/link");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto alpha = find("alpha");
    ASSERT_TRUE(alpha->isInstalled());

    // The second round deletes a folder that is already gone. It must still post its event with a
    // positive result, so whoever waits for a deletion is not left waiting.
    for (int round = 0; round < 2; ++round) {
        const std::size_t before = m_events.count(EVT_DEVICE_DELETED);
        manager().deleteDeviceFiles(alpha);
        ASSERT_TRUE(m_events.waitForCount(EVT_DEVICE_DELETED, before + 1));
        const auto event = m_events.received(EVT_DEVICE_DELETED).back();
        EXPECT_TRUE(event.getResult()) << round;
        EXPECT_EQ(event.getItem(), alpha);
        EXPECT_FALSE(alpha->isInstalled());
        EXPECT_FALSE(pathExists(deviceFolder("alpha")));
    }
    EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
}

TEST_F(DeviceManagerTest, EveryFailedDownloadEndsInAMessageThatSaysWhatToDo) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    writeArchive("pn-a", deviceArchive());
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto alpha = find("alpha");
    // Token requests go to this path. Setting a status for it makes the renewal fail independently
    // of the archive request.
    const std::string renewal = "/production/auth/oauth/refresh_token/token";
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* advice;
    } cases[] = {
        {"archive missing", [&] { m_services->setNextStatus(archivePath("pn-a"), 404); }, "try again later"},
        // Transient faults fail only once every try has met them.
        {"server failure",
         [&] { m_services->setNextStatus(archivePath("pn-a"), 503, RetryPolicy::settings().attempts); },
         "try again later"},
        {"connection dropped",
         [&] { m_services->dropConnection(archivePath("pn-a"), RetryPolicy::settings().attempts); },
         "internet connection"},
        {"sign-in refused after a refused renewal",
         [&] {
             // One 401 suffices here, since the refused renewal below keeps the client from
             // repeating the archive request with new tokens.
             m_services->setNextStatus(archivePath("pn-a"), 401);
             m_services->setNextStatus(renewal, 400);
         },
         "File > Logout"},
        {"damaged archive", [&] { writeFile(m_catalogue / "devices/pn-a.zip", "not a zip"); },
         "Please try again."},
        // The next list publishes a checksum the archive does not have: it is never unpacked.
        {"checksum differs",
         [&] {
             // The previous case left text in place of the archive. A good one is written again so
             // that the checksum is the only thing wrong.
             writeArchive("pn-a", deviceArchive());
             Json::Value published = entry("alpha", "Alpha", "Group", "pn-a");
             // Sixty-four hexadecimal digits have the right form for a SHA-256 value, so the entry
             // is accepted and the comparison with the archive is what fails.
             published["sha256"] = std::string(64, 'a');
             writeList({published});
             ASSERT_TRUE(fetchList().isSuccess());
         },
         "did not match"},
    };
    // The cases run in order on one device and share its catalogue, so a case has to undo whatever
    // an earlier one left that would hide its own fault.
    for (const auto& c : cases) {
        c.arrange();
        // Messages accumulate over the cases, so each is measured against the count before it.
        // Exactly one more is required: none would leave the user uninformed, two would report one
        // failure twice.
        const std::size_t before = m_bridge.messages().size();
        EXPECT_FALSE(downloadAndWait(alpha).isSuccess()) << c.what;
        const auto messages = m_bridge.messages();
        ASSERT_EQ(messages.size(), before + 1) << c.what << ": one message per failed download";
        EXPECT_EQ(messages.back().first, UiBridge::DialogKind::Error) << c.what;
        EXPECT_TRUE(messages.back().second.StartsWith("Unable to download the device Alpha. Error code: "))
            << messages.back().second;
        EXPECT_NE(messages.back().second.Find(c.advice), wxNOT_FOUND)
            << c.what << ": " << messages.back().second;
        EXPECT_FALSE(alpha->isProcessing()) << c.what;
    }
    writeArchive("pn-a", deviceArchive());
    Json::Value published = entry("alpha", "Alpha", "Group", "pn-a");
    // The digest is taken from the file just written, so archive and list agree. The list must
    // then be fetched again, because the record still carries the wrong checksum from the last
    // case.
    published["sha256"] = FileDigest::sha256(m_catalogue / "devices/pn-a.zip");
    writeList({published});
    ASSERT_TRUE(fetchList().isSuccess());
    // None of the failures above left a folder behind.
    EXPECT_FALSE(pathExists(deviceFolder("alpha")));
    const std::size_t before = m_bridge.messages().size();
    EXPECT_TRUE(downloadAndWait(alpha).isSuccess());
    EXPECT_EQ(m_bridge.messages().size(), before)
        << "no message for a download that worked: " << m_bridge.messages().back().second;
}

TEST_F(DeviceManagerTest, AFailedListKeepsTheDevicesItHasAndMarksThemOld) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a"), entry("beta", "Beta", "Group", "pn-b")});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    // staleListTime gives -1 for a list fetched successfully by the latest try, a positive time
    // for an older list still in use, and 0 when the devices come from the disk alone.
    EXPECT_EQ(manager().staleListTime(), -1);
    m_services->dropConnection(listPath);
    // The failure does not empty the catalogue; both devices stay usable from the list before it.
    EXPECT_FALSE(fetchList().isSuccess());
    EXPECT_NE(find("alpha"), nullptr);
    EXPECT_NE(find("beta"), nullptr);
    EXPECT_GT(manager().staleListTime(), 0);
    EXPECT_TRUE(fetchList().isSuccess());
    EXPECT_EQ(manager().staleListTime(), -1) << "the next good answer is current again";
}

TEST_F(DeviceManagerTest, WithNoListEverKeptTheInstalledDevicesAreListedFromTheDisk) {
    // Installed by an earlier run that never kept a list; this run cannot reach the services.
    writeFile(deviceFolder("alpha") + "/simulator.json",
              R"({"device": "alpha", "displayName": "Alpha Watch"})");
    // No usable name inside: the folder's name stands in.
    writeFile(deviceFolder("beta") + "/simulator.json", R"({"displayName": 42})");
    // Never devices: an unfinished installation, a loose file.
    writeFile(deviceFolder(".gamma.partial") + "/simulator.json", "{}");
    writeFile(deviceFolder("notes.txt"), "x");
    // The published list overlaps only partly with the disk: "alpha" is on both, "beta" only
    // installed, "delta" only published. This tells later which source the records came from.
    writeList({entry("alpha", "Alpha Watch", "Watches", "pn-a"), entry("delta", "Delta", "Watches", "pn-d")});
    startServices();
    m_services->dropConnection(listPath);
    EXPECT_FALSE(fetchList().isSuccess());

    std::vector<std::shared_ptr<Device>> devices;
    manager().getDevices(devices);
    std::vector<std::string> shown;
    for (const auto& device : devices) {
        shown.push_back(device->getName().ToStdString() + "/" + device->getDisplayName().ToStdString());
        EXPECT_TRUE(device->isInstalled());
        EXPECT_FALSE(device->isUpdated()) << "nothing to download is offered offline";
    }
    // The order is descending by character code, so the lower-case "beta" stands before "Alpha
    // Watch".
    EXPECT_EQ(shown, (std::vector<std::string>{"beta/beta", "alpha/Alpha Watch"}));
    EXPECT_EQ(manager().staleListTime(), 0) << "not a fetched list, and from no date";

    // The services are back: the list replaces the disk's records instead of adding to them.
    EXPECT_TRUE(fetchList().isSuccess());
    devices.clear();
    manager().getDevices(devices);
    shown.clear();
    for (const auto& device : devices)
        shown.push_back(device->getName().ToStdString() + "/" + device->getGroup().ToStdString());
    // "beta" disappears from the catalogue because the fetched list does not name it, though its
    // folder has not been touched. "alpha" now has the list's group, and since its folder is still
    // there it remains installed.
    EXPECT_EQ(shown, (std::vector<std::string>{"delta/Watches", "alpha/Watches"}));
    EXPECT_TRUE(find("alpha")->isInstalled());
    EXPECT_EQ(manager().staleListTime(), -1);
}

TEST_F(DeviceManagerTest, AStartWithoutTheServicesShowsTheCachedList) {
    // A list kept by an earlier run; this run cannot reach the services at all.
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    // Taken before the cache is written, so the time kept with the list cannot be earlier. That
    // allows a comparison without knowing the exact second.
    const std::time_t saved = std::time(nullptr);
    // The manager looks for its kept list under this same name. The cached device differs from the
    // published "alpha", so finding "cached" proves where the list came from.
    ASSERT_TRUE(ListCache("device-list").save(text([&] {
        Json::Value array(Json::arrayValue);
        array.append(entry("cached", "Cached", "Group", "pn-c"));
        return array;
    }())));
    startServices();
    m_services->dropConnection(listPath);
    EXPECT_FALSE(fetchList().isSuccess());
    EXPECT_NE(find("cached"), nullptr);
    EXPECT_GE(manager().staleListTime(), saved);

    EXPECT_TRUE(fetchList().isSuccess());
    EXPECT_NE(find("alpha"), nullptr);
}

TEST_F(DeviceManagerTest, AFaultEveryWaitingDownloadWouldMeetEndsTheQueueWithOneMessage) {
    settings().setDeviceUpdatePolicy(0);
    std::vector<Json::Value> list;
    for (const char* name : {"delta", "charlie", "bravo"}) {
        list.push_back(entry(name, name, "Group", std::string("pn-") + name));
        writeArchive(std::string("pn-") + name, deviceArchive());
    }
    writeList(list);
    startServices();
    // The automatic downloads after the list: every archive request meets a dropped connection.
    m_services->dropConnection(std::string(listPath) + "/*", 100);
    m_services->setLatency(100, std::string(listPath) + "/*");
    ASSERT_TRUE(fetchList().isSuccess());
    auto downloads = waitForDownloads(3);
    ASSERT_EQ(downloads.size(), 3u);
    // All three devices get a failed event and lose their processing mark, including the two that
    // were never requested. Otherwise they would appear to be downloading forever.
    for (const auto& event : downloads) {
        EXPECT_EQ(event.getStatus(), ErrorCode(DeviceDownloadFailed));
        EXPECT_FALSE(event.getItem()->isProcessing());
        EXPECT_FALSE(event.getItem()->isInstalled());
    }
    auto messages = m_bridge.messages();
    // Three failures share one message. It names "delta", the first in descending order, and
    // counts the other two as waiting.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(
        messages[0].second.StartsWith("Unable to download the device delta. Error code: 16777216\n\n"))
        << messages[0].second;
    EXPECT_TRUE(messages[0].second.Contains("The 2 devices waiting after it were not downloaded either."))
        << messages[0].second;
    EXPECT_TRUE(messages[0].second.Contains("internet connection")) << messages[0].second;
    // Only the first one was ever asked for, once per try.
    const auto fetched = requestsTo(std::string(listPath) + "/");
    // Had each device been tried, there would be three times as many requests.
    EXPECT_EQ(fetched.size(), static_cast<std::size_t>(RetryPolicy::settings().attempts));
    for (const std::string& target : fetched)
        EXPECT_NE(target.find("pn-delta"), std::string::npos) << target;
    for (const char* name : {"delta", "charlie", "bravo"})
        EXPECT_FALSE(pathExists(deviceFolder(name))) << name;

    // "Download All" with the server gone.
    m_services.reset();
    // These are queued one by one and not as a batch. The message can speak of two waiting devices
    // only if both are queued before the first one gives up. With the services destroyed,
    // requestsTo must not be called from here on, as it reads their log.
    for (const char* name : {"delta", "charlie", "bravo"})
        manager().queueDownload(find(name));
    // Both counts are totals: three earlier downloads plus three new ones make 6, and one earlier
    // message plus one new one makes 2.
    downloads = waitForDownloads(6);
    ASSERT_EQ(downloads.size(), 6u);
    messages = m_bridge.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].second.Contains("The 2 devices waiting after it were not downloaded either."))
        << messages[1].second;
    EXPECT_FALSE(manager().isDownloading());
}

// Only the archive of "charlie" is bad: its font entry has a file name of 304 characters, where
// common file systems allow 255 bytes. The fault belongs to one archive, so unlike a lost
// connection it must not end the queue.
TEST_F(DeviceManagerTest, AnArchiveThatCannotBeUnpackedFailsAloneAndTheBatchGoesOn) {
    settings().setDeviceUpdatePolicy(0);
    std::vector<Json::Value> list;
    for (const char* name : {"delta", "charlie", "bravo"}) {
        list.push_back(entry(name, name, "Group", std::string("pn-") + name));
        writeArchive(std::string("pn-") + name, deviceArchive());
    }
    // A name no file system holds: the archive's fault, not the disk's.
    writeArchive("pn-charlie", deviceArchive().file("fonts/" + std::string(300, 'n') + ".ttf", "font"));
    writeList(list);
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    const auto downloads = waitForDownloads(3);
    ASSERT_EQ(downloads.size(), 3u);
    // "bravo" comes after "charlie" in the queue, so its installation shows that the downloads
    // went on past the failure.
    for (const char* name : {"delta", "bravo"})
        EXPECT_TRUE(find(name)->isInstalled()) << name;
    EXPECT_FALSE(find("charlie")->isInstalled());
    EXPECT_FALSE(pathExists(deviceFolder("charlie")));
    const auto messages = m_bridge.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].second.StartsWith("Unable to download the device charlie."))
        << messages[0].second;
    EXPECT_TRUE(messages[0].second.Contains("a name too long for this system")) << messages[0].second;
    // The message must put the blame on the archive. Speaking of a failed write would send the
    // user looking for a full or protected disk.
    EXPECT_FALSE(messages[0].second.Contains("could not be written")) << messages[0].second;
}

TEST_F(DeviceManagerTest, TooLittleDiskSpaceIsExplainedOnceTheArchiveSizeIsKnownAndNothingIsLeft) {
    writeList({entry("alpha", "Alpha", "Group", "pn-a")});
    // An archive far larger than any test machine's disk, which costs nothing to hold: a file with a hole.
    const std::string archive = m_catalogue / "devices/pn-a.zip";
    // truncate changes the length of an existing file and does not create one, so the empty file
    // has to come first.
    writeFile(archive, "");
    // 8 shifted left by 40 is 8 TiB. The length is set without writing data, so the server can
    // announce that size while the file takes up almost no space. The skip happens before TMPDIR
    // is changed and so leaves nothing to undo.
    if (truncate(archive.c_str(), std::int64_t(8) << 40) != 0)
        GTEST_SKIP() << "this file system holds no file that large";
    TempDir temporary;
    // Set before the download begins, so its temporary files land in a folder that this test can
    // inspect afterwards.
    setenv("TMPDIR", temporary.path().c_str(), 1);
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    EXPECT_EQ(downloadAndWait(find("alpha")), ErrorCode(DiskSpaceLow));
    const auto messages = m_bridge.messages();
    // The shortfall has its own message, which replaces the general "Unable to download" text and
    // does not come in addition to it.
    ASSERT_EQ(messages.size(), 1u) << "the shortfall only, no second box";
    EXPECT_TRUE(messages[0].second.StartsWith("There is not enough free space in ")) << messages[0].second;
    EXPECT_TRUE(messages[0].second.Contains("to download the device Alpha:")) << messages[0].second;
    EXPECT_TRUE(messages[0].second.Contains(" are needed")) << messages[0].second;
    EXPECT_FALSE(pathExists(deviceFolder("alpha")));
    EXPECT_FALSE(find("alpha")->isProcessing());
    // Not even the first bytes stay among the temporary downloads.
    const std::string downloads = temporary / ("sdkmanager-" + std::to_string(getuid()));
    std::error_code error;
    // The folder may never have been created. is_empty then reports through the error code, set by
    // the time the right-hand side is read, and that counts as nothing left behind.
    EXPECT_TRUE(std::filesystem::is_empty(downloads, error) || error) << downloads;
    // Later tests in the same process must not be pointed to this test's temporary folder.
    unsetenv("TMPDIR");
}
