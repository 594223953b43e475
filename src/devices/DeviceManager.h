#pragma once

#include "core/ErrorCode.h"
#include "devices/Device.h"
#include "devices/DeviceList.h"
#include "services/DownloadQueue.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SdkManager {

// Owns the device catalogue: fetches the device list, downloads devices one at a time from a queue,
// deletes them, and applies the device update preference after each list. Network and disk work run on
// detached workers; results reach the windows as events queued to the application object.
//
// Lock order: m_devicesMutex, then a record's own lock.
class DeviceManager {
public:
    static DeviceManager& instance();
    // Tests only: the next instance() is a new object, as in a new process (see core/Instance.h).
    static void startOverForTests();
    virtual ~DeviceManager();

    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // Fetches and reads the list on a worker, posts EVT_DEVICE_LIST_DOWNLOADED, then runs the update check.
    void downloadDevices();
    // After a failed font list: the last good device list (when nothing is catalogued yet), then the event
    // of a device list with that status. Returns at once.
    void showLastGoodList(const ErrorCode& status);
    // When the catalogue shown is not the answer of the last fetch: the time its list was fetched, 0 when
    // there is none; -1 while the catalogue is current.
    std::time_t staleListTime();
    // Appends every catalogued record, in catalogue order.
    void getDevices(std::vector<std::shared_ptr<Device>>& devices);
    // Queues the device's download; returns at once (the agreement check runs on the queue's worker before
    // the download starts).
    void queueDownload(const std::shared_ptr<Device>& device);
    // Stops the device's queued or running download; returns at once. EVT_DEVICE_DOWNLOADED follows with a
    // cancellation status (Transfer::isCancellation); only what a later download can resume from stays.
    void cancelDownload(const std::shared_ptr<Device>& device);
    void cancelAllDownloads();
    // True while a device download is queued or runs.
    bool isDownloading() const { return m_downloads.isActive(); }
    // Removes the device's folder on a worker and posts EVT_DEVICE_DELETED.
    void deleteDeviceFiles(const std::shared_ptr<Device>& device);

    // Blocking forms for a caller without an event loop (the command line): no list event, no update
    // check. The font list must be in before devices are installed, as in the program.
    ErrorCode downloadDeviceList();
    // Installs one device and its fonts on the calling thread, with the program's staging rules (no
    // agreement check here: the caller makes it). DownloadLocked, without touching anything, when a device
    // download runs in this or another process.
    ErrorCode install(const std::shared_ptr<Device>& device);
    // Removes one device's folder on the calling thread; DownloadLocked or DeleteFailed.
    ErrorCode remove(const std::shared_ptr<Device>& device);

private:
    DeviceManager();

    // After a failed fetch: the catalogue keeps what it has; an empty one takes the cached list, or without
    // one the installed devices.
    void useLastGoodList();
    void checkForDeviceUpdates();
    // Waits for the download lock of other processes when told to, else gives up at once. cause: what the
    // request met when it failed (the result then is DeviceDownloadFailed).
    ErrorCode downloadDevice(const std::shared_ptr<Device>& device, bool waitForLock, ErrorCode& cause);
    ErrorCode extractDevice(const wxString& archive, const std::shared_ptr<Device>& device,
                            const std::shared_ptr<Transfer>& transfer = {});
    ErrorCode downloadDeviceFonts(const std::shared_ptr<Device>& device);
    // False, with a message naming the folder and the space needed, when the archive of that size and the
    // unpacked device would not fit.
    static bool hasRoomFor(const Device& device, std::uint64_t archiveSize);
    // The error box of a failed queued download: its code (result), how many waiting downloads the fault
    // (cause) ended, and what to do about it.
    void reportDownloadFailure(const Device& device, const ErrorCode& result, const ErrorCode& cause);
    // Takes the device's download out of the queue when it has not started, and tells its row with the
    // status; false when it runs, ran, or was never queued.
    bool withdrawDownload(const std::shared_ptr<Device>& device, const ErrorCode& status);
    // Every download still waiting ends with the status; the number ended.
    int withdrawWaitingDownloads(const ErrorCode& status);
    static bool removeDeviceFiles(const std::shared_ptr<Device>& device);

    DeviceSet m_devices;
    std::mutex m_devicesMutex;
    std::time_t m_listTime = 0;   // when the catalogue's list was fetched (under m_devicesMutex)
    std::time_t m_staleTime = -1; // see staleListTime
    DownloadQueue m_downloads;
};

} // namespace SdkManager
