// Downloading, installing and deleting SDKs: the queue, the outcome codes, what is left on disk.
#include "SdkFixture.h"
#include "services/Transfer.h"
#include "storage/FileDigest.h"

#include <wx/log.h>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <thread>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

// Request paths are built by appending an archive's file name. The closing slash matters when the
// request log is read back: cutting kSdkPath.size() characters off a logged path leaves the bare
// file name, such as "lumora-sdk-lin-7.3.0.zip".
const std::string kSdkPath = "/production/developer/downloads/lumora/sdks/";

// Names directly inside the folder, files and folders alike, hidden ones included, so a leftover
// ".partial" staging folder shows up. Sorted, because directory iteration has no guaranteed order
// and the tests compare whole lists. A folder that does not exist gives an empty list, the same as
// an empty one.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms of the constructor and of increment keep a missing or unreadable folder
    // from throwing; the loop just ends with the names gathered so far.
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Adds to the shared fixture a temporary folder of its own for downloads, so a test can tell what
// a finished, failed or cancelled transfer left behind.
class SdkInstall : public SdkFixture {
protected:
    void SetUp() override {
        // The base goes first: it isolates the home and sets the update policy that keeps
        // background downloads away. The tests count download events from zero, so an unrequested
        // one would upset their totals.
        SdkFixture::SetUp();
        // Archives are downloaded into the temporary folder: watch that nothing stays there.
        setenv("TMPDIR", m_temporary.path().c_str(), 1);
    }

    // What is left in the program's folder for temporary downloads.
    std::vector<std::string> strayDownloads() const {
        // The folder carries the numeric user id: for user 1000 it is "sdkmanager-1000" below
        // TMPDIR. If no download has created it yet, the result is empty rather than an error.
        return entriesOf(fs::path(m_temporary.path()) / ("sdkmanager-" + std::to_string(getuid())));
    }

    // A member, so the folder exists before SetUp passes its path to TMPDIR. GoogleTest builds a
    // new fixture object for each test, which keeps one test's partial downloads out of the next
    // one's count.
    TempDir m_temporary;
};

} // namespace

TEST_F(SdkInstall, ASuccessfulInstallationIsCompleteAndLeavesNoTemporaryFile) {
    ListEntry beta = entry("8.2.0.1");
    writeArchive(beta);
    // The list's checksum and the site's size both match: checked, then unpacked.
    beta.sha256 = FileDigest::sha256(m_catalogue / ("sdks/" + beta.file));
    // Written after the digest is filled in: the list carries a "sha256" field only for an entry
    // whose checksum is set, so an earlier call would publish none and the comparison would go
    // untested.
    writeList({beta});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto sdk = find("8.2.0.1");
    ASSERT_TRUE(sdk);

    manager().queueDownload(sdk);
    // The record has to show as busy as soon as queueDownload returns, without waiting for the
    // download to get anywhere.
    EXPECT_TRUE(sdk->isProcessing());
    const auto downloads = waitForDownloads(1);

    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(downloads[0].getStatus().isSuccess());
    EXPECT_EQ(downloads[0].getItem(), sdk);
    EXPECT_TRUE(sdk->isInstalled());
    EXPECT_FALSE(sdk->isProcessing());
    const fs::path folder = sdks() / folderOf("8.2.0.1");
    EXPECT_EQ(readFile((folder / "bin" / "api.db").string()), "8.2.0.1\nschema\n");
    // sdkArchive stores this tool with mode 0644, so an execute bit found here cannot come from
    // the archive. It has to be added while installing, or the tool could not be started.
    struct stat info {};
    ASSERT_EQ(stat((folder / "bin" / "lumorac").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    // Comparing the whole list also proves that no staging folder stayed beside the installed one.
    EXPECT_EQ(entriesOf(sdks()), std::vector<std::string>{folderOf("8.2.0.1")});
    EXPECT_TRUE(strayDownloads().empty());
    // The main window could not close while the archive was extracted.
    EXPECT_EQ(m_bridge.canExitChanges(), (std::vector<bool>{false, true}));
    // A prerelease keeps its facts for the day the list stops naming it.
    EXPECT_EQ(settings().getSdkVersion(folderOf("8.2.0.1")), "8.2.0.1");
    EXPECT_EQ(settings().getSdkTitle(folderOf("8.2.0.1")), "Lumora 8.2.0.1");
    EXPECT_EQ(settings().getSdkRelease(folderOf("8.2.0.1")), "2025-01-01");
}

// Completion order alone would not prove the queue, since parallel transfers could happen to end
// in the same order. The test therefore compares three things: the order of the events, the order
// of the requests the server saw, and the alternation of the window's exit lock.
TEST_F(SdkInstall, DownloadsRunOneAtATimeInRequestOrder) {
    for (const char* version : {"7.1.0", "7.2.0", "7.3.0"})
        writeArchive(entry(version));
    writeList({entry("7.1.0"), entry("7.2.0"), entry("7.3.0")});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    // Cleared after the list was read, so that what the log holds further down comes from the
    // downloads and not from the list procedure.
    m_services->clearRequestLog();
    // Slow archives, so the later requests arrive while the first still runs.
    m_services->setLatency(300, kSdkPath + "lumora-sdk-lin-*");
    ASSERT_TRUE(find("7.1.0") && find("7.2.0") && find("7.3.0"));

    // This order differs from both the version order and the order in the list, so a queue that
    // sorted its entries or followed the list would fail the comparison.
    for (const char* version : {"7.3.0", "7.1.0", "7.2.0"})
        manager().queueDownload(find(version));
    for (const char* version : {"7.3.0", "7.1.0", "7.2.0"})
        EXPECT_TRUE(find(version)->isProcessing()) << version;
    const auto downloads = waitForDownloads(3);

    std::vector<std::string> finished;
    for (const auto& event : downloads) {
        EXPECT_TRUE(event.getStatus().isSuccess());
        finished.push_back(event.getItem()->getVersion());
    }
    EXPECT_EQ(finished, (std::vector<std::string>{"7.3.0", "7.1.0", "7.2.0"}));
    std::vector<std::string> requested;
    for (const Json::Value& entry : m_services->requestLog()) {
        // rfind with position 0 succeeds only at the very start, which makes it a prefix test.
        // Requests with other methods are left out, so one archive counts once per fetch.
        if (entry["method"].asString() == "GET" &&
            entry["path"].asString().rfind(kSdkPath + "lumora", 0) == 0)
            requested.push_back(entry["path"].asString().substr(kSdkPath.size()));
    }
    EXPECT_EQ(requested,
              (std::vector<std::string>{entry("7.3.0").file, entry("7.1.0").file, entry("7.2.0").file}));
    // Extractions never overlapped: each one ended before the next began.
    EXPECT_EQ(m_bridge.canExitChanges(), (std::vector<bool>{false, true, false, true, false, true}));
    for (const char* version : {"7.1.0", "7.2.0", "7.3.0"})
        EXPECT_TRUE(find(version)->isInstalled()) << version;
}

// The cases share one fixture and one list, and run in sequence without resetting anything. Event
// and message totals therefore grow by one per case, and a case that produced two boxes or none
// would fail on the spot.
TEST_F(SdkInstall, FailuresAreReportedAndNothingLooksInstalled) {
    // One way for a download to fail. The arrange step runs just before its SDK is queued, with
    // the services up and the list already read; an empty one means that the situation was set up
    // beforehand or needs no setup.
    struct Case {
        const char* name;
        std::string version;
        std::function<void()> arrange;
        std::uint32_t status;
        const char* advice; // in the one box the failure ends in
    };
    // The good "bin/api.db" comes first on purpose: it is the file expectNothingInstalled looks
    // for, so an installer unpacking straight into the final folder would leave something that
    // looks installed when the next entry fails.
    ZipBuilder damagedEntry;
    damagedEntry.file("bin/api.db", "7.5.0\n")
        .file("bin/damaged.txt", "d")
        .wrongChecksum()
        .file("lib/after.txt", "x");
    // Arranged once the services run; each case uses its own SDK.
    const std::vector<Case> cases = {
        {"missing archive", "7.1.0", [] {}, 50332052u, "try again later"},
        // Transient faults fail only once every try has met them.
        {"server error", "7.2.0",
         [&] {
             m_services->setNextStatus(kSdkPath + entry("7.2.0").file, 500, RetryPolicy::settings().attempts);
         },
         50332148u, "try again later"},
        {"not a zip archive", "7.3.0", [] {}, 16777227u, "Please try again."},
        {"an entry fails after api.db", "7.5.0", [&] { writeArchive(entry("7.5.0").file, damagedEntry); },
         16777238u, "The archive is damaged"},
        {"transfer cut halfway", "7.6.0",
         [&] {
             // A real archive has to be in place before the fault, so that there is a body to cut.
             // The fault is repeated for as many tries as the policy allows; with fewer, a retry
             // would get the whole file and the case would succeed.
             writeArchive(entry("7.6.0"));
             m_services->truncateBody(kSdkPath + entry("7.6.0").file, RetryPolicy::settings().attempts);
         },
         33554450u, "Please try again."},
        {"connection dropped", "7.7.0",
         [&] {
             writeArchive(entry("7.7.0"));
             m_services->dropConnection(kSdkPath + entry("7.7.0").file, RetryPolicy::settings().attempts);
         },
         33554484u, "internet connection"},
        // Whole, but not what the list and the site announced: never unpacked.
        {"checksum differs", "7.8.0", [&] { writeArchive(entry("7.8.0")); }, 16777237u, "did not match"},
        {"size differs", "7.9.0",
         [&] {
             writeArchive(entry("7.9.0"));
             const auto sdk = find("7.9.0");
             // An ASSERT inside a lambda leaves just the lambda, not the test. The loop looks the
             // SDK up again after arranging and stops there if it is missing.
             ASSERT_TRUE(sdk);
             // The record is changed, not the archive: the transfer completes normally and the
             // mismatch shows only when the received size is compared with the expected one.
             sdk->setSize(sdk->getSize() + 1);
         },
         16777237u, "did not match"},
    };
    ListEntry wrongChecksum = entry("7.8.0");
    // Sixty-four hexadecimal digits is the proper length of a SHA-256 value, so the case fails
    // because the digests differ and not because the text is malformed.
    wrongChecksum.sha256 = std::string(64, 'a');
    // All the cases are listed at once, so a single fetch serves the whole loop. 7.1.0 is listed
    // without any archive being written for it, which is what makes its case.
    writeList({entry("7.1.0"), entry("7.2.0"), entry("7.3.0"), entry("7.5.0"), entry("7.6.0"), entry("7.7.0"),
               wrongChecksum, entry("7.9.0")});
    writeFile(m_catalogue / ("sdks/" + entry("7.3.0").file), "this is not a zip archive");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto sdk = find(c.version);
        ASSERT_TRUE(sdk);
        manager().queueDownload(sdk);
        // The count is a total since the test began: the third case, with i = 2, waits for three
        // events and then expects three messages.
        const auto downloads = waitForDownloads(i + 1);
        ASSERT_EQ(downloads.size(), i + 1);
        EXPECT_EQ(downloads.back().getItem(), sdk);
        EXPECT_EQ(downloads.back().getStatus().value(), c.status);
        // Never silent, whether or not a window hears the event: one box with the code and the advice.
        const auto messages = m_bridge.messages();
        ASSERT_EQ(messages.size(), i + 1);
        EXPECT_EQ(messages.back().first, UiBridge::DialogKind::Error);
        // For the first case the text has to begin "Unable to download the Lumora 7.1.0 SDK. Error
        // code: 50332052", followed by an empty line and then the advice checked below.
        EXPECT_TRUE(messages.back().second.StartsWith(wxString::Format(
            "Unable to download the %s SDK. Error code: %u\n\n", entry(c.version).title, c.status)))
            << messages.back().second;
        EXPECT_NE(messages.back().second.Find(c.advice), wxNOT_FOUND) << messages.back().second;
        EXPECT_FALSE(sdk->isInstalled());
        EXPECT_FALSE(sdk->isProcessing());
        expectNothingInstalled(folderOf(c.version));
    }
    // After a size that differed, the next attempt compares with what the site says now.
    ASSERT_TRUE(find("7.9.0"));
    // The archive is built a second time just to learn its length. The altered size must be gone
    // from the record by now, or a later attempt would fail in the same way.
    EXPECT_EQ(find("7.9.0")->getSize(), static_cast<std::int64_t>(sdkArchive("7.9.0").bytes().size()));
    // Nothing of any attempt is left beside the SDK folders; among the temporary downloads only what the
    // interrupted transfers fetched, described for the next attempt to resume.
    EXPECT_TRUE(entriesOf(sdks()).empty());
    for (const std::string& name : strayDownloads()) {
        // ".part" has 5 characters and ".part.info" has 10; requiring a longer name means that
        // something must stand before the ending. No leftovers at all would pass too, since the
        // loop checks the kind of file and not the number.
        const bool partial = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
        const bool description = name.size() > 10 && name.compare(name.size() - 10, 10, ".part.info") == 0;
        EXPECT_TRUE(partial || description) << name;
    }
}

TEST_F(SdkInstall, AnEarlierFolderIsReplacedOnlyByACompleteInstallation) {
    const ListEntry e = entry("8.0.0");
    writeList({e});
    // A folder under the right name but without "bin/api.db" does not count as installed, so the
    // SDK can still be queued while there is earlier content to lose.
    writeFile((sdks() / folderOf("8.0.0") / "notes.txt").string(), "earlier content");
    writeArchive(e.file, ZipBuilder().file("bin/api.db", "8.0.0\n").file("bin/damaged", "0").wrongChecksum());
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto sdk = find("8.0.0");
    ASSERT_TRUE(sdk);
    ASSERT_FALSE(sdk->isInstalled());

    manager().queueDownload(sdk);
    const auto failed = waitForDownloads(1);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed.back().getStatus().isSuccess());
    // The exact list shows that the failed attempt neither removed the old file nor mixed the
    // already readable "bin/api.db" into the folder.
    EXPECT_EQ(entriesOf(sdks() / folderOf("8.0.0")), std::vector<std::string>{"notes.txt"});

    // Another archive is published, and the list read again for its size.
    writeArchive(e);
    ASSERT_TRUE(fetchList().isSuccess());
    // Looked up again, so the test does not depend on a second list fetch keeping the same record
    // object.
    const auto republished = find("8.0.0");
    ASSERT_TRUE(republished);
    manager().queueDownload(republished);
    const auto installed = waitForDownloads(2);
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_TRUE(installed.back().getStatus().isSuccess());
    // "notes.txt" is gone: the new installation takes the place of the old folder as a whole and
    // is not merged into it.
    EXPECT_EQ(entriesOf(sdks() / folderOf("8.0.0")), (std::vector<std::string>{"bin", "lib"}));
    EXPECT_EQ(entriesOf(sdks()), std::vector<std::string>{folderOf("8.0.0")});
}

TEST_F(SdkInstall, DeletingAListedSdkKeepsItsRecord) {
    const ListEntry e = entry("8.0.0");
    writeList({e});
    writeArchive(e);
    // Put on disk before the list is read, because the record is expected to know about the
    // installation once fetchList returns. "bin/api.db" alone is enough to count as installed.
    installOnDisk(folderOf("8.0.0"), "8.0.0\n");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto sdk = find("8.0.0");
    ASSERT_TRUE(sdk);
    ASSERT_TRUE(sdk->isInstalled());

    const auto deleted = deleteAndWait(sdk);

    EXPECT_TRUE(deleted.getResult());
    EXPECT_EQ(deleted.getItem(), sdk);
    // The same object stays in the manager's list. Only its installed state changes, while the
    // server's facts, such as the size checked below, remain for a later download.
    EXPECT_EQ(manager().getSdks(), std::vector<std::shared_ptr<Sdk>>{sdk});
    EXPECT_FALSE(sdk->isInstalled());
    EXPECT_TRUE(sdk->isOnServer());
    EXPECT_EQ(sdk->getSize(), static_cast<std::int64_t>(sdkArchive("8.0.0").bytes().size()));
    EXPECT_TRUE(entriesOf(sdks()).empty());
}

// The newer version is deleted first on purpose. Code that simply stored the latest deletion would
// end with "7.4.0"; keeping the higher of the two leaves "8.0.0".
TEST_F(SdkInstall, TheNewestDeletedVersionIsRemembered) {
    writeList({entry("7.4.0"), entry("8.0.0")});
    installOnDisk(folderOf("7.4.0"), "7.4.0\n");
    installOnDisk(folderOf("8.0.0"), "8.0.0\n");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    EXPECT_EQ(settings().getDeletedSdkVersion(), "");
    ASSERT_TRUE(find("8.0.0") && find("7.4.0"));

    ASSERT_TRUE(deleteAndWait(find("8.0.0")).getResult());
    EXPECT_EQ(settings().getDeletedSdkVersion(), "8.0.0");
    // Deleting an older SDK afterwards must not let the newer deleted one come back by itself.
    ASSERT_TRUE(deleteAndWait(find("7.4.0")).getResult());
    EXPECT_EQ(settings().getDeletedSdkVersion(), "8.0.0");
}

TEST_F(SdkInstall, DeletingAnOnDiskOnlySdkRemovesItsRecordAndSettings) {
    writeList({entry("8.0.0")});
    // These settings are keyed by folder name. "sdk-beta" says nothing about its version, unlike
    // the folders named by folderOf, and "sdk-other" gets no settings, so both kinds of on-disk
    // SDK are present.
    settings().setSdkVersion("sdk-beta", "8.1.0.2");
    settings().setSdkTitle("sdk-beta", "Lumora 8.1.0 Beta 2");
    settings().setSdkRelease("sdk-beta", "2025-01-20");
    installOnDisk("sdk-beta", "8.1.0.2\n");
    installOnDisk("sdk-other", "6.0.0\n");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    const auto beta = find("8.1.0.2");
    ASSERT_TRUE(beta);

    EXPECT_TRUE(deleteAndWait(beta).getResult());

    EXPECT_FALSE(find("8.1.0.2"));
    EXPECT_TRUE(find("6.0.0"));
    EXPECT_EQ(manager().getSdks().size(), 2u);
    EXPECT_EQ(settings().getSdkVersion("sdk-beta"), "");
    EXPECT_EQ(settings().getSdkTitle("sdk-beta"), "");
    EXPECT_EQ(settings().getSdkRelease("sdk-beta"), "");
    EXPECT_EQ(entriesOf(sdks()), std::vector<std::string>{"sdk-other"});
}

TEST_F(SdkInstall, AFailedDeletionLeavesTheSdkItsRecordAndItsSettings) {
    writeList({entry("8.0.0")});
    settings().setSdkVersion("sdk-beta", "8.1.0.2");
    installOnDisk("sdk-beta", "8.1.0.2\n");
    installOnDisk(folderOf("8.0.0"), "8.0.0\n");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    // Frozen after the setup, which still had to write into the folder. As a local object it
    // restores the flags on any way out of the test, including an early ASSERT return, so the
    // folder can be cleaned up afterwards. The flag protects the names directly under the root; a
    // deletion that first emptied an SDK's folder would do damage before it failed.
    ImmutableFolder frozen(sdks());
    // Without the flag the deletions below would simply succeed, so the test is skipped rather
    // than reported as failed.
    if (!frozen.isSet())
        GTEST_SKIP() << "this file system or user cannot make a folder immutable";

    // One SDK is known only from the disk and the other is also listed. A successful deletion
    // treats their records differently, but a failed one must leave both untouched.
    for (const char* version : {"8.1.0.2", "8.0.0"}) {
        SCOPED_TRACE(version);
        const auto sdk = find(version);
        ASSERT_TRUE(sdk);
        EXPECT_FALSE(deleteAndWait(sdk).getResult());
        EXPECT_EQ(find(version), sdk);
        EXPECT_TRUE(sdk->isInstalled());
    }
    EXPECT_EQ(settings().getSdkVersion("sdk-beta"), "8.1.0.2");
    EXPECT_EQ(entriesOf(sdks()), (std::vector<std::string>{folderOf("8.0.0"), "sdk-beta"}));
}

namespace {

// Every message the toolkit's logging would have shown.
class RecordingLog : public wxLog {
public:
    // Returns a copy made under the lock, so the caller can walk through it while another thread
    // is still logging.
    std::vector<wxString> messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

protected:
    // Stores the record instead of showing it. The level is ignored: whatever reaches this target
    // counts as something the user might have seen.
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(message);
    }

private:
    std::mutex m_mutex;
    std::vector<wxString> m_messages;
};

} // namespace

TEST_F(SdkInstall, ABrokenArchiveIsReportedOnceWithoutTheToolkitsMessages) {
    // A stored entry whose bytes no longer match its checksum, under a name the server chose.
    ZipBuilder zip;
    // Stored entries keep their text as it is inside the archive, which is what lets the search
    // below find the bytes to damage. Deflated data would not contain the text literally.
    zip.file("bin/api.db", "7.8.0\n", ZipBuilder::Method::Stored)
        .file("bin/server-chosen-name.bin", "0123456789abcdef", ZipBuilder::Method::Stored);
    std::string bytes = zip.bytes();
    const std::size_t data = bytes.find("0123456789abcdef");
    ASSERT_NE(data, std::string::npos);
    // The text has 16 characters, so offset 15 is its last one and "f" becomes "X". The length
    // stays the same, which keeps the archive's structure readable and leaves the checksum as the
    // one thing that is wrong.
    bytes[data + 15] = 'X';
    writeList({entry("7.8.0")});
    writeFile(m_catalogue / ("sdks/" + entry("7.8.0").file), bytes);
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    // SetActiveTarget hands back the previous target, which the caller then owns and deletes. The
    // plain pointer stays usable until the recording log is itself replaced at the end of the
    // test.
    auto* log = new RecordingLog;
    delete wxLog::SetActiveTarget(log);
    ASSERT_TRUE(find("7.8.0"));
    manager().queueDownload(find("7.8.0"));
    const auto downloads = waitForDownloads(1);
    // wxWidgets holds back messages logged by background threads until the main thread flushes
    // them. Without this call the check below could pass while messages were still waiting.
    wxLog::FlushActive();
    ASSERT_EQ(downloads.size(), 1u);

    EXPECT_FALSE(downloads[0].getStatus().isSuccess());
    expectNothingInstalled(folderOf("7.8.0"));
    for (const wxString& message : log->messages())
        ADD_FAILURE() << "the toolkit would have shown: " << message;
    EXPECT_EQ(m_events.count(EVT_SDK_DOWNLOADED), 1u);
    // This returns the recording log, which is deleted here, so its messages have to be read
    // before this point.
    delete wxLog::SetActiveTarget(nullptr);
}

TEST_F(SdkInstall, CancelledDownloadsLeaveOnlyAResumablePartialAndTheNextOneFetchesTheRest) {
    // A stored archive big enough to be cut in the middle of its drip.
    ZipBuilder big = sdkArchive("7.1.0");
    // The bytes vary with their position: the first three are 0, 221 and 187. If the resumed part
    // were joined at a wrong place, the comparison of the installed file would normally notice it,
    // which a filler of equal bytes would not allow.
    std::string filler(300000, '\0');
    for (std::size_t i = 0; i < filler.size(); ++i)
        filler[i] = static_cast<char>((i * 7919) >> 3);
    big.file("lib/data.bin", filler, ZipBuilder::Method::Stored);
    writeArchive(entry("7.1.0").file, big);
    writeArchive(entry("7.2.0"));
    writeList({entry("7.1.0"), entry("7.2.0")});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    m_services->clearRequestLog();
    m_services->dripBody(kSdkPath + entry("7.1.0").file, 60000);
    const auto first = find("7.1.0");
    const auto second = find("7.2.0");
    ASSERT_TRUE(first && second);

    manager().queueDownload(first);
    manager().queueDownload(second);
    // Held from here on because a record gives up its transfer when the download ends; a null
    // getTransfer is expected after the cancellation.
    const auto running = first->getTransfer();
    const auto waiting = second->getTransfer();
    ASSERT_TRUE(running && waiting);
    // Waits up to 400 times 10 ms, about four seconds, for the first bytes. Cancelling earlier
    // would leave nothing to resume.
    for (int i = 0; i < 400 && running->snapshot().done == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Transfer::Snapshot state = running->snapshot();
    ASSERT_GT(state.done, 0u);
    EXPECT_EQ(state.phase, Transfer::Phase::Downloading);
    // Part of the archive is still to come, so the cancellation really interrupts a transfer
    // instead of arriving after it.
    EXPECT_LT(state.done, state.total);
    EXPECT_EQ(waiting->snapshot().phase, Transfer::Phase::Queued);
    EXPECT_EQ(waiting->snapshot().place, 1);

    // The waiting one leaves the queue at once; the running one stops at its next step.
    manager().cancelDownload(second);
    manager().cancelDownload(first);
    const auto downloads = waitForDownloads(2);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].getItem(), second);
    EXPECT_EQ(downloads[1].getItem(), first);
    for (const auto& event : downloads) {
        EXPECT_TRUE(Transfer::isCancellation(event.getStatus()));
        EXPECT_FALSE(event.getItem()->isProcessing());
        EXPECT_FALSE(event.getItem()->isInstalled());
        EXPECT_EQ(event.getItem()->getTransfer(), nullptr);
    }
    // The events may arrive slightly before the queue reports itself idle, so the state is polled
    // for up to about a second instead of being read once.
    for (int i = 0; i < 100 && manager().isDownloading(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(manager().isDownloading());
    expectNothingInstalled(folderOf("7.1.0"));
    expectNothingInstalled(folderOf("7.2.0"));
    for (const char* version : {"7.1.0", "7.2.0"})
        EXPECT_TRUE(settings().getSdkVersion(folderOf(version)).empty()) << "no facts kept for " << version;
    // Only the partial download and its description stay; the cancelled one in the queue was never asked for.
    std::vector<std::string> left = strayDownloads();
    // The order is certain because the names are sorted and a name comes before any longer name
    // that begins with it: "x.part" precedes "x.part.info".
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].substr(left[0].size() - 5), ".part");
    EXPECT_EQ(left[1].substr(left[1].size() - 10), ".part.info");
    std::vector<std::string> requested;
    for (const Json::Value& each : m_services->requestLog()) {
        if (each["method"].asString() == "GET" && each["path"].asString().rfind(kSdkPath + "lumora", 0) == 0)
            requested.push_back(each["path"].asString().substr(kSdkPath.size()));
    }
    EXPECT_EQ(requested, std::vector<std::string>{entry("7.1.0").file});

    // The next download asks only for the rest and installs what the server has.
    m_services->clearRequestLog();
    manager().queueDownload(first);
    // Three in all: the two cancellations and this new download.
    const auto again = waitForDownloads(3);
    ASSERT_EQ(again.size(), 3u);
    ASSERT_TRUE(again.back().getStatus().isSuccess());
    EXPECT_EQ(readFile((sdks() / folderOf("7.1.0") / "lib" / "data.bin").string()), filler);
    const Json::Value log = m_services->requestLog();
    std::string range;
    // If the archive was requested more than once, the last request's header is kept. A request
    // without a range gives an empty text and fails the prefix check, while "bytes=0-" would mean
    // starting over from the first byte.
    for (const Json::Value& each : log) {
        if (each["path"].asString() == kSdkPath + entry("7.1.0").file)
            range = each["headers"]["range"].asString();
    }
    EXPECT_EQ(range.rfind("bytes=", 0), 0u) << "the second download resumes";
    EXPECT_NE(range, "bytes=0-");
    EXPECT_TRUE(strayDownloads().empty());
}

TEST_F(SdkInstall, TooLittleDiskSpaceIsExplainedAndNothingIsWrittenOrFetched) {
    writeArchive(entry("7.1.0"));
    writeList({entry("7.1.0")});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    // The check below objects to any request for the archive, whatever its method, so requests
    // made while reading the list must not be in the log.
    m_services->clearRequestLog();
    const auto sdk = find("7.1.0");
    ASSERT_TRUE(sdk);
    // Announced as far larger than any test machine's disk.
    sdk->setSize(std::int64_t(1) << 60);

    manager().queueDownload(sdk);
    const auto downloads = waitForDownloads(1);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads.back().getStatus(), ErrorCode(DiskSpaceLow));
    EXPECT_FALSE(sdk->isProcessing());
    expectNothingInstalled(folderOf("7.1.0"));
    EXPECT_TRUE(strayDownloads().empty());
    for (const Json::Value& each : m_services->requestLog())
        EXPECT_NE(each["path"].asString(), kSdkPath + entry("7.1.0").file) << "the archive was not asked for";
    ASSERT_EQ(m_bridge.messages().size(), 1u);
    const wxString message = m_bridge.messages().front().second;
    // The folder and the amounts depend on the machine, so just the fixed pieces of the text are
    // compared.
    EXPECT_TRUE(message.StartsWith("There is not enough free space in ")) << message;
    EXPECT_TRUE(message.Contains("to download the Lumora 7.1.0 SDK:")) << message;
    EXPECT_TRUE(message.Contains(" GB are needed")) << message;
}

TEST_F(SdkInstall, AFaultEveryWaitingDownloadWouldMeetEndsTheQueueWithOneMessage) {
    const int attempts = RetryPolicy::settings().attempts;
    // A fault put on the first of three queued archives. endsQueue tells whether the other two
    // must fail with it or download normally, and nearly all the checks in the loop turn on it.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> arrange; // for the first archive of the three
        bool endsQueue;
        const char* advice;
    };
    const std::vector<Case> cases = {
        {"connection dropped", [&](const std::string& path) { m_services->dropConnection(path, attempts); },
         true, "internet connection"},
        {"server error", [&](const std::string& path) { m_services->setNextStatus(path, 503, attempts); },
         true, "try again later"},
        // Only this archive is missing: the others still download.
        {"missing archive", [&](const std::string& path) { m_services->setNextStatus(path, 404); }, false,
         "try again later"},
    };
    // The case gives the middle number and the position in its batch the last: case 1, third SDK,
    // is "7.1.2". No SDK belongs to two cases, so nothing installed or left over by one affects
    // another.
    auto versionOf = [](std::size_t c, int i) { return "7." + std::to_string(c) + "." + std::to_string(i); };
    std::string list = "[";
    for (std::size_t c = 0; c < cases.size(); ++c) {
        for (int i = 0; i < 3; ++i) {
            const ListEntry e = entry(versionOf(c, i));
            writeArchive(e);
            // Assembled by hand because the number of entries follows from the cases, whereas the
            // fixture's helper takes a list written out in the source. A length above 1 means that
            // something follows the opening bracket, so a comma is needed.
            list += std::string(list.size() > 1 ? "," : "") + "{\"title\":\"" + e.title +
                    "\",\"release\":\"2025-01-01\",\"version\":\"" + e.version + "\",\"linux\":\"" + e.file +
                    "\"}";
        }
    }
    writeList(list + "]");
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());

    std::size_t events = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& test = cases[c];
        SCOPED_TRACE(test.name);
        const std::string firstPath = kSdkPath + entry(versionOf(c, 0)).file;
        test.arrange(firstPath);
        // The first one fails slowly enough that the other two are surely waiting behind it.
        m_services->setLatency(100, firstPath);
        m_services->clearRequestLog();
        // Earlier cases have left their boxes in the bridge, so the check is for one more than
        // before, not for one in total.
        const std::size_t messagesBefore = m_bridge.messages().size();
        std::vector<std::shared_ptr<Sdk>> batch;
        for (int i = 0; i < 3; ++i) {
            batch.push_back(find(versionOf(c, i)));
            ASSERT_TRUE(batch.back()) << versionOf(c, i);
            manager().queueDownload(batch.back());
        }
        events += 3;
        const auto downloads = waitForDownloads(events);
        ASSERT_EQ(downloads.size(), events);
        ErrorCode failure;
        // The batch's events are the last three: for the second case, numbers 3 to 5. The failed
        // one is found by its item, so the order in which the three were reported does not matter.
        for (std::size_t e = events - 3; e < events; ++e) {
            if (downloads[e].getItem() == batch[0])
                failure = downloads[e].getStatus();
        }
        EXPECT_FALSE(failure.isSuccess());
        const auto messages = m_bridge.messages();
        ASSERT_EQ(messages.size(), messagesBefore + 1) << "one box for the three";
        const wxString message = messages.back().second;
        EXPECT_TRUE(message.StartsWith(wxString::Format(
            "Unable to download the Lumora %s SDK. Error code: %u\n\n", versionOf(c, 0), failure.value())))
            << message;
        EXPECT_NE(message.Find(test.advice), wxNOT_FOUND) << message;
        // Compared in both directions: the sentence must appear when the fault ends the queue and
        // must be absent when the other two still download.
        EXPECT_EQ(message.Contains("The 2 SDKs waiting after it were not downloaded either."), test.endsQueue)
            << message;
        std::vector<std::string> requested;
        for (const Json::Value& each : m_services->requestLog()) {
            if (each["method"].asString() == "GET" && each["path"].asString().rfind(kSdkPath, 0) == 0)
                requested.push_back(each["path"].asString());
        }
        // Starts at 1 because the first SDK is the one that met the fault; these are the two that
        // waited behind it.
        for (int i = 1; i < 3; ++i) {
            const auto& sdk = batch[i];
            EXPECT_FALSE(sdk->isProcessing());
            EXPECT_EQ(sdk->getTransfer(), nullptr);
            EXPECT_EQ(sdk->isInstalled(), !test.endsQueue) << sdk->getVersion();
            // An ended one was never asked for, and its row hears the fault that ended it.
            const bool asked = std::count(requested.begin(), requested.end(), kSdkPath + sdk->getFile()) > 0;
            EXPECT_EQ(asked, !test.endsQueue) << sdk->getVersion();
            if (test.endsQueue)
                expectNothingInstalled(sdk->getFolderName());
        }
        if (test.endsQueue) {
            for (std::size_t e = events - 3; e < events; ++e)
                EXPECT_EQ(downloads[e].getStatus(), failure);
        }
        EXPECT_FALSE(manager().isDownloading());
    }
}

TEST_F(SdkInstall, StoppingTheServerWithThreeSdksQueuedGivesOneMessage) {
    writeList({entry("7.1.0"), entry("7.2.0"), entry("7.3.0")});
    startServices();
    ASSERT_TRUE(fetchList().isSuccess());
    // Taken away after the list was read, so three SDKs are known but nothing answers any more. No
    // archives were written, since no request is meant to get that far.
    m_services.reset();
    ASSERT_TRUE(find("7.1.0") && find("7.2.0") && find("7.3.0"));
    for (const char* version : {"7.1.0", "7.2.0", "7.3.0"})
        manager().queueDownload(find(version));
    const auto downloads = waitForDownloads(3);
    for (const auto& event : downloads) {
        EXPECT_FALSE(event.getStatus().isSuccess());
        EXPECT_FALSE(event.getItem()->isProcessing());
    }
    const auto messages = m_bridge.messages();
    // Three events but one box: each record learns of its failure, while the user is told once,
    // under the name of the SDK that was queued first.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].second.StartsWith("Unable to download the Lumora 7.1.0 SDK. Error code: "))
        << messages[0].second;
    EXPECT_TRUE(messages[0].second.Contains("The 2 SDKs waiting after it were not downloaded either."))
        << messages[0].second;
    EXPECT_TRUE(messages[0].second.Contains("internet connection")) << messages[0].second;
}
