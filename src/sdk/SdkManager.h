#pragma once

#include "core/ErrorCode.h"
#include "sdk/Sdk.h"
#include "sdk/SdkStorage.h"
#include "services/DownloadQueue.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SdkManager {

// Owns the SDK catalogue of the process: fetches the list, adds the SDK folders found on disk, applies the
// SDK update preference, downloads and installs SDKs one at a time, and deletes them. Network and disk work
// runs on detached workers; results reach the user-interface thread only as events queued to the application.
class SdkManager {
public:
    // The oldest SDK that may be used while the download location is not the default one.
    static constexpr const char* customLocationMinimumVersion = "7.2.0";

    static SdkManager& instance();
    // Tests only: the next instance() is a new object, as in a new process (see core/Instance.h).
    static void startOverForTests();
    virtual ~SdkManager();

    SdkManager(const SdkManager&) = delete;
    SdkManager& operator=(const SdkManager&) = delete;

    // Fetches the list, scans the disk, posts EVT_SDK_LIST_DOWNLOADED, then checks for new SDKs; returns at
    // once.
    void downloadSdkList();
    std::vector<std::shared_ptr<Sdk>> getSdks();
    // When the catalogue shown is not the answer of the last fetch (that fetch failed): the time the list
    // shown was fetched, 0 when only the installed SDKs are known. Unset (-1) while the catalogue is current.
    std::time_t staleListTime();
    // Queues the SDK's download and installation; returns at once (the agreement check runs on the queue's
    // worker before the download starts). A failure is told to the user from here, whether or not a window
    // is there to hear EVT_SDK_DOWNLOADED.
    void queueDownload(std::shared_ptr<Sdk> sdk);
    // Stops the SDK's queued or running download; returns at once. A queued one leaves the queue, a running
    // one ends at its next step, keeping only what a later download can resume from; either way
    // EVT_SDK_DOWNLOADED follows with a cancellation status (Transfer::isCancellation).
    void cancelDownload(const std::shared_ptr<Sdk>& sdk);
    void cancelAllDownloads();
    // True while an SDK download is queued or runs.
    bool isDownloading() const { return m_downloads.isActive(); }
    // Removes the SDK's folder on a worker and posts EVT_SDK_DELETED; returns at once.
    void deleteSdk(std::shared_ptr<Sdk> sdk);

    static bool isTooOldForCustomLocation(const std::string& version);

    // Blocking forms for a caller without an event loop (the command line). They post no list event and
    // run no update check. The catalogue is the one the program builds: the list, then the SDK folders.
    ErrorCode fetchSdkList();
    // Installs one SDK on the calling thread, after the agreement check, with the program's staging rules.
    // DownloadLocked, without touching anything, when a download runs in this or another process.
    ErrorCode install(const std::shared_ptr<Sdk>& sdk);
    // Removes one SDK on the calling thread; DownloadLocked when a download runs, DeleteFailed when its
    // folder could not be removed.
    ErrorCode remove(const std::shared_ptr<Sdk>& sdk);

    // One record per element of the list document, in document order, not yet refreshed from disk or site.
    // A body that is not JSON gives SdkListInvalid and no records.
    static ErrorCode parseSdkList(const std::string& body, std::vector<std::shared_ptr<Sdk>>& records);
    // Newest first; versions that do not parse go last, in catalogue order.
    static void sortForDisplay(std::vector<std::shared_ptr<Sdk>>& records);

private:
    SdkManager();

    void runListProcedure();
    // After a failed fetch: the catalogue keeps what it has; an empty one takes the cached list, and the
    // installed SDKs in any case.
    void useLastGoodList();
    void addLocalSdks(std::vector<std::shared_ptr<Sdk>>& catalogue);
    std::shared_ptr<Sdk> addLocalSdk(const std::string& folderName);
    void refreshSdk(const std::shared_ptr<Sdk>& sdk, bool onServer);
    void refreshSdks(const std::vector<std::shared_ptr<Sdk>>& sdks, bool onServer);
    void checkForSdkUpdates();
    // queued: a download of the queue, which waits for the download lock of other processes and tells the
    // user of a failure. Otherwise (the command line) it gives up at once when locked, and the caller
    // reports.
    ErrorCode installSdk(const std::shared_ptr<Sdk>& sdk, bool queued);
    // False, with a message naming the folder and the space needed, when the archive and the unpacked SDK
    // would not fit.
    static bool hasRoomFor(const Sdk& sdk);
    // The error box of a failed queued download: its code, how many waiting downloads it ended, and what to
    // do about it.
    static void reportDownloadFailure(const Sdk& sdk, const ErrorCode& status, int withdrawn);
    // Takes the SDK's download out of the queue when it has not started, and tells its row with the status;
    // false when it runs, ran, or was never queued.
    bool withdrawDownload(const std::shared_ptr<Sdk>& sdk, const ErrorCode& status);
    // Every download still waiting ends with the status; the number ended.
    int withdrawWaitingDownloads(const ErrorCode& status);
    ErrorCode extractSdk(const std::filesystem::path& archive, const std::string& folderName,
                         const std::shared_ptr<Transfer>& transfer = {});
    bool removeSdk(const std::shared_ptr<Sdk>& sdk);
    // A deleted SDK is not downloaded again automatically until a newer one is published: the newest
    // version the user deleted is kept in the settings.
    void rememberDeletedVersion(const std::string& version);

    std::vector<std::shared_ptr<Sdk>> m_sdks;
    std::time_t m_listTime = 0;   // when the catalogue's list was fetched
    std::time_t m_staleTime = -1; // see staleListTime
    std::mutex m_mutex;
    SdkStorage m_storage;
    DownloadQueue m_downloads;
};

} // namespace SdkManager
