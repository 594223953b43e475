#include "devices/DeviceManager.h"

#include "core/Events.h"
#include "core/Instance.h"
#include "core/UiBridge.h"
#include "devices/FontManager.h"
#include "devices/JsonFields.h"
#include "devices/LibraryFiles.h"
#include "services/BatchFailure.h"
#include "services/ErrorAdvice.h"
#include "services/JsonParse.h"
#include "services/ListCache.h"
#include "services/ResponseLimits.h"
#include "services/ResumableDownload.h"
#include "services/Transfer.h"
#include "services/WebRequest.h"
#include "storage/DiskSpace.h"
#include "storage/DownloadFolder.h"
#include "storage/DownloadLock.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <thread>

namespace SdkManager {

namespace {

enum DeviceUpdatePolicy { Automatic = 0, NotifyMe = 1, NoBackgroundAction = 2 };

wxString devicesFolder() {
    return devicesDirectory(PersistedSettings::instance().getDownloadLocation()).GetPath();
}

wxString fontsFolder() {
    return fontsDirectory(PersistedSettings::instance().getDownloadLocation()).GetPath();
}

wxString deviceFolder(const Device& device) {
    return deviceDirectory(device.getName()).GetPath();
}

bool isSymlink(const wxString& path) {
    return wxFileName::Exists(path, wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW);
}

// Removes a folder and everything in it without following links out of it; a link in place of the
// folder is removed itself, never what it points to.
bool removeTree(const wxString& path) {
    if (isSymlink(path))
        return wxRemoveFile(path);
    if (!wxFileName::DirExists(path))
        return true;
    wxDir dir(path);
    if (dir.IsOpened()) {
        wxString file;
        for (bool more = dir.GetFirst(&file, wxString(), wxDIR_FILES | wxDIR_HIDDEN | wxDIR_NO_FOLLOW); more;
             more = dir.GetNext(&file))
            wxRemoveFile(wxFileName(path, file).GetFullPath());
    }
    return wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

// A device is extracted next to its final folder and renamed into place once complete, so an interrupted
// or failed extraction never looks installed. One download runs at a time, so one name per device suffices.
wxString stagingFolder(const wxString& devicesPath, const wxString& name) {
    return wxFileName(devicesPath, "." + name + ".partial").GetFullPath();
}

const char kCacheName[] = "device-list";

} // namespace

namespace {

Instance<DeviceManager>& shared() {
    static Instance<DeviceManager> holder;
    return holder;
}

} // namespace

DeviceManager& DeviceManager::instance() {
    return shared().get([] { return new DeviceManager; });
}

void DeviceManager::startOverForTests() {
    shared().startOver();
}

DeviceManager::DeviceManager() = default;
DeviceManager::~DeviceManager() = default;

void DeviceManager::downloadDevices() {
    std::thread([this] {
        const ErrorCode result = downloadDeviceList();
        if (!result.isSuccess())
            useLastGoodList();
        queueToApp(new DownloadedEvent<void*>(result, nullptr, EVT_DEVICE_LIST_DOWNLOADED));
        // An old list downloads nothing by itself: its devices could not be fetched now anyway, and each
        // failure would be one more message.
        if (result.isSuccess())
            checkForDeviceUpdates();
    }).detach();
}

void DeviceManager::showLastGoodList(const ErrorCode& status) {
    std::thread([this, status] {
        useLastGoodList();
        queueToApp(new DownloadedEvent<void*>(status, nullptr, EVT_DEVICE_LIST_DOWNLOADED));
    }).detach();
}

ErrorCode DeviceManager::downloadDeviceList() {
    WebRequest request;
    request.getDeviceList();
    if (!request.isSuccess())
        return request.errorCode();
    std::vector<std::pair<std::shared_ptr<Device>, wxString>> listed;
    const ErrorCode result = parseDeviceList(
        request.responseBody(), [&listed](const std::shared_ptr<Device>& device, const wxString& partNumber) {
            listed.emplace_back(device, partNumber);
        });
    if (!result.isSuccess())
        return result;
    ListCache(kCacheName).save(request.responseBody());
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    if (m_staleTime != -1) {
        // A catalogue from an old list or from the disk alone is replaced, not merged: its groups and
        // devices may be gone. A device that is downloading keeps its record, so its row still finds it.
        for (auto it = m_devices.begin(); it != m_devices.end();)
            it = (*it)->isProcessing() ? std::next(it) : m_devices.erase(it);
    }
    for (const auto& [device, partNumber] : listed)
        mergeDevice(m_devices, device, partNumber);
    m_listTime = std::time(nullptr);
    m_staleTime = -1;
    return result;
}

void DeviceManager::useLastGoodList() {
    {
        std::lock_guard<std::mutex> lock(m_devicesMutex);
        if (!m_devices.empty()) {
            m_staleTime = m_listTime;
            return;
        }
    }
    std::string body;
    std::time_t savedAt = 0;
    DeviceSet cached;
    const bool parsed =
        ListCache(kCacheName).load(body, savedAt) &&
        parseDeviceList(body, [&cached](const std::shared_ptr<Device>& device, const wxString& partNumber) {
            mergeDevice(cached, device, partNumber);
        }).isSuccess();
    if (!parsed) {
        // No list was ever kept: what is installed can still be seen and deleted.
        cached.clear();
        savedAt = 0;
        listInstalledDevices(_("Installed"), [&cached](const std::shared_ptr<Device>& device,
                                                       const wxString&) { cached.insert(device); });
    }
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    // A fetch that ended meanwhile keeps its answer.
    if (!m_devices.empty())
        return;
    m_devices = std::move(cached);
    m_listTime = savedAt;
    m_staleTime = savedAt;
}

std::time_t DeviceManager::staleListTime() {
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    return m_staleTime;
}

void DeviceManager::getDevices(std::vector<std::shared_ptr<Device>>& devices) {
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    devices.insert(devices.end(), m_devices.begin(), m_devices.end());
}

void DeviceManager::checkForDeviceUpdates() {
    const int policy = PersistedSettings::instance().getDeviceUpdatePolicy();
    if (policy == NoBackgroundAction)
        return;

    std::vector<std::shared_ptr<Device>> listed;
    std::lock_guard<std::mutex> lock(m_devicesMutex);
    for (const std::shared_ptr<Device>& device : m_devices) {
        const bool actionable = !device->isInstalled() || device->isUpdated();
        if (!actionable)
            continue;
        if (policy == Automatic) {
            listed.push_back(device);
            queueDownload(device);
        } else if (policy == NotifyMe && device->isFirstSeen()) {
            listed.push_back(device);
        }
    }
    if (listed.empty())
        return;
    queueToApp(new ListEvent<std::shared_ptr<Device>>(listed, policy == Automatic ? EVT_DEVICES_DOWNLOADED
                                                                                  : EVT_DEVICES_AVAILABLE));
}

void DeviceManager::queueDownload(const std::shared_ptr<Device>& device) {
    // Safe under the catalogue's lock: the queue never waits, and its check runs on its own worker.
    device->setProcessing(true);
    device->setTransfer(std::make_shared<Transfer>());
    m_downloads.add(
        [this, device] {
            ErrorCode cause;
            const ErrorCode result = downloadDevice(device, true, cause);
            // The row only goes back to its download button: the box says what happened. A cancel was the
            // user's own doing and says nothing.
            // Too little room was explained already, naming the folder and the sizes.
            if (!result.isSuccess() && !Transfer::isCancellation(result) && result != ErrorCode(DiskSpaceLow))
                reportDownloadFailure(*device, result, cause.isSuccess() ? result : cause);
            queueToApp(new DownloadedEvent<std::shared_ptr<Device>>(result, device, EVT_DEVICE_DOWNLOADED));
        },
        device->getTransfer());
}

bool DeviceManager::hasRoomFor(const Device& device, std::uint64_t archiveSize) {
    // The archive in the download folder, and the unpacked device beside the others; archives unpack to
    // about twice their size.
    DiskSpace::Shortfall shortfall;
    if (DiskSpace::fits({{std::string(DownloadFolder::path().fn_str()), archiveSize},
                         {std::string(devicesFolder().fn_str()), 2 * archiveSize}},
                        shortfall))
        return true;
    UiBridge::get().queueMessage(
        wxString::Format(_("There is not enough free space in %s to download the device %s: %s are needed, "
                           "%s are free."),
                         wxString(shortfall.folder.c_str(), wxConvFile), device.getDisplayName(),
                         DiskSpace::describe(shortfall.needed), DiskSpace::describe(shortfall.available)),
        UiBridge::DialogKind::Error);
    return false;
}

void DeviceManager::reportDownloadFailure(const Device& device, const ErrorCode& result,
                                          const ErrorCode& cause) {
    // What the waiting downloads would meet too ends them now, and the one box speaks for all of them.
    const int withdrawn = BatchFailure::endsTheQueue(cause) ? withdrawWaitingDownloads(result) : 0;
    wxString text = wxString::Format(_("Unable to download the device %s. Error code: %d"),
                                     device.getDisplayName(), static_cast<int>(result.value()));
    if (withdrawn > 0)
        text +=
            "\n\n" + wxString::Format(wxPLURAL("The device waiting after it was not downloaded either.",
                                               "The %d devices waiting after it were not downloaded either.",
                                               withdrawn),
                                      withdrawn);
    UiBridge::get().queueMessage(ErrorAdvice::withAdvice(text, cause, devicesFolder()),
                                 UiBridge::DialogKind::Error);
}

void DeviceManager::cancelDownload(const std::shared_ptr<Device>& device) {
    const std::shared_ptr<Transfer> transfer = device ? device->getTransfer() : nullptr;
    if (!transfer)
        return;
    transfer->cancel();
    // Still waiting: it never starts, and the row hears of it now. A running one ends by itself.
    withdrawDownload(device, Transfer::cancelledStatus());
}

bool DeviceManager::withdrawDownload(const std::shared_ptr<Device>& device, const ErrorCode& status) {
    const std::shared_ptr<Transfer> transfer = device->getTransfer();
    if (!transfer || !m_downloads.withdraw(transfer))
        return false;
    device->setTransfer(nullptr);
    device->setProcessing(false);
    transfer->finish();
    queueToApp(new DownloadedEvent<std::shared_ptr<Device>>(status, device, EVT_DEVICE_DOWNLOADED));
    return true;
}

int DeviceManager::withdrawWaitingDownloads(const ErrorCode& status) {
    std::vector<std::shared_ptr<Device>> devices;
    getDevices(devices);
    int withdrawn = 0;
    for (const auto& device : devices) {
        if (withdrawDownload(device, status))
            ++withdrawn;
    }
    return withdrawn;
}

void DeviceManager::cancelAllDownloads() {
    std::vector<std::shared_ptr<Device>> devices;
    getDevices(devices);
    for (const auto& device : devices)
        cancelDownload(device);
}

ErrorCode DeviceManager::install(const std::shared_ptr<Device>& device) {
    {
        std::lock_guard<std::mutex> lock(m_devicesMutex);
        if (!device || m_downloads.isActive() || device->isProcessing())
            return ErrorCode(DownloadLocked);
        device->setProcessing(true);
    }
    ErrorCode cause;
    return downloadDevice(device, false, cause);
}

ErrorCode DeviceManager::remove(const std::shared_ptr<Device>& device) {
    DownloadLock otherProcesses(DownloadLock::Kind::Devices);
    if (!device || device->isProcessing() || m_downloads.isActive() || !otherProcesses.tryAcquire())
        return ErrorCode(DownloadLocked);
    return removeDeviceFiles(device) ? ErrorCode() : ErrorCode(DeleteFailed);
}

ErrorCode DeviceManager::downloadDevice(const std::shared_ptr<Device>& device, bool waitForLock,
                                        ErrorCode& cause) {
    DownloadLock otherProcesses(DownloadLock::Kind::Devices);
    if (waitForLock) {
        // Without a usable lock file the program still installs, as it did before there was a lock.
        otherProcesses.acquire();
    } else if (!otherProcesses.tryAcquire()) {
        device->setProcessing(false);
        return ErrorCode(DownloadLocked);
    }
    const std::shared_ptr<Transfer> transfer = device->getTransfer();
    if (transfer && transfer->isCancelled()) {
        device->setTransfer(nullptr);
        transfer->finish();
        device->setProcessing(false);
        return Transfer::cancelledStatus();
    }
    removeDeviceFiles(device);

    ErrorCode result;
    const std::vector<wxString> partNumbers = device->getPartNumbers();
    const wxString partNumber = partNumbers.empty() ? wxString() : partNumbers.front();
    ResumableDownload archive(WebRequest::deviceArchive(partNumber));
    archive.report(transfer);
    // The list gives no size for device archives; its checksum, when it has one, is checked before unpacking.
    archive.expect(0, device->getArchiveSha256(partNumber));
    // Nor does anything else before the fetch: the room is checked when the answer gives the size, which
    // costs no extra request (a HEAD would, for every device of a "Download All").
    archive.checkRoom([device](std::uint64_t total) { return hasRoomFor(*device, total); });
    const ErrorCode fetched = archive.run();
    if (fetched.isSuccess()) {
        result = extractDevice(archive.path(), device, transfer);
        // An archive whose unpacking was cancelled is whole: the next attempt unpacks it without a fetch.
        if (!Transfer::isCancellation(result))
            archive.remove();
    } else if (Transfer::isCancellation(fetched) || fetched == ErrorCode(DiskSpaceLow)) {
        result = fetched;
    } else {
        // The code stays the device's own; the advice follows what the request met.
        result = ErrorCode(DeviceDownloadFailed);
        cause = fetched;
    }
    if (transfer) {
        device->setTransfer(nullptr);
        transfer->finish();
    }

    if (result.isSuccess()) {
        LibraryFiles::ensureDirectory(fontsFolder());
        result = downloadDeviceFonts(device);
    }
    if (result.isSuccess()) {
        PersistedSettings::instance().setDeviceHash(device->getName(), device->getInfoHash());
        device->setInstallState(true, false);
    }
    device->setProcessing(false);
    return result;
}

ErrorCode DeviceManager::extractDevice(const wxString& archive, const std::shared_ptr<Device>& device,
                                       const std::shared_ptr<Transfer>& transfer) {
    const wxString devicesPath = devicesFolder();
    const wxString target = deviceFolder(*device);
    const wxString staging = stagingFolder(devicesPath, device->getName());
    // Quiet from the first folder made to the last rename: the toolkit's messages would open its own error
    // boxes quoting names the server chose; the failure is reported once, as the status of the download.
    wxLogNull quiet;

    ErrorCode result;
    // A staging folder left by an interrupted run is stale: start from nothing.
    if (!LibraryFiles::ensureDirectory(devicesPath) || !removeTree(staging) ||
        !wxFileName::Mkdir(staging, wxS_DIR_DEFAULT))
        result = ErrorCode(ExtractCreateDirFailed);
    if (result.isSuccess()) {
        ExtractProgress progress;
        if (transfer) {
            progress = [transfer](std::size_t finished, std::size_t total) {
                transfer->setUnpacked(finished, total);
                return !transfer->isCancelled();
            };
        }
        result = extractZip(archive, staging, progress);
        if (transfer && transfer->isCancelled())
            result = Transfer::cancelledStatus();
    }
    if (result.isSuccess() && !wxRenameFile(staging, target, false))
        result = ErrorCode(ExtractCreateDirFailed);
    if (!result.isSuccess())
        removeTree(staging);
    if (!Transfer::isCancellation(result))
        wxRemoveFile(archive);
    return result;
}

ErrorCode DeviceManager::downloadDeviceFonts(const std::shared_ptr<Device>& device) {
    std::string content;
    // A missing or unreadable file reads as empty, which is not valid JSON.
    LibraryFiles::readWholeFile(wxFileName(deviceFolder(*device), "simulator.json").GetFullPath(), content,
                                ResponseLimits::maxJsonBytes);
    Json::Value root;
    if (!parseJson(content, root))
        return ErrorCode(SimulatorJsonInvalid);

    // Members of the wrong type are skipped; names are checked by the font manager before any file use.
    const Json::Value& groups = root.isObject() ? root["fonts"] : Json::Value::nullSingleton();
    if (!groups.isArray())
        return ErrorCode();
    for (const Json::Value& group : groups) {
        const Json::Value& entries = group.isObject() ? group["fonts"] : Json::Value::nullSingleton();
        if (!entries.isArray())
            continue;
        for (const Json::Value& entry : entries) {
            if (!entry.isObject() || !entry["filename"].isString())
                continue;
            const wxString filename = wxString::FromUTF8(entry["filename"].asString());
            ErrorCode result;
            if (!entry.isMember("type"))
                result = FontManager::instance().downloadFont(filename);
            else if (entry["type"].isString())
                result = FontManager::instance().downloadFont(filename,
                                                              wxString::FromUTF8(entry["type"].asString()));
            else
                continue;
            if (!result.isSuccess())
                return result;
        }
    }
    return ErrorCode();
}

void DeviceManager::deleteDeviceFiles(const std::shared_ptr<Device>& device) {
    std::thread([device] {
        DownloadLock otherProcesses(DownloadLock::Kind::Devices);
        otherProcesses.acquire();
        removeDeviceFiles(device);
    }).detach();
}

bool DeviceManager::removeDeviceFiles(const std::shared_ptr<Device>& device) {
    const bool success = removeTree(deviceFolder(*device));
    device->setInstalled(!success);
    queueToApp(new DeletedEvent<std::shared_ptr<Device>>(success, device, EVT_DEVICE_DELETED));
    return success;
}

} // namespace SdkManager
