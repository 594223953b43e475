#include "sdk/SdkManager.h"

#include "core/Events.h"
#include "core/Instance.h"
#include "core/UiBridge.h"
#include "core/VersionNumber.h"
#include "sdk/CurrentSdk.h"
#include "services/AgreementManager.h"
#include "services/BatchFailure.h"
#include "services/ErrorAdvice.h"
#include "services/JsonParse.h"
#include "services/ListCache.h"
#include "services/ResumableDownload.h"
#include "services/Transfer.h"
#include "services/WebRequest.h"
#include "storage/DiskSpace.h"
#include "storage/DownloadFolder.h"
#include "storage/DownloadLock.h"
#include "storage/FileDigest.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace SdkManager {

namespace {

const char kCacheName[] = "sdk-list";

// Size requests that run at the same time during a list fetch. They are header-only answers over the
// process's shared connections, so a long list costs a few round trips instead of one per SDK.
constexpr std::size_t kSizeQueries = 16;

std::string stringMember(const Json::Value& element, const char* key) {
    const Json::Value& value = element[key];
    return value.isString() ? value.asString() : std::string();
}

wxString wide(const std::string& utf8) {
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

wxString nativePath(const fs::path& path) {
    return wxString(path.c_str(), *wxConvFileName);
}

} // namespace

namespace {

Instance<SdkManager>& shared() {
    static Instance<SdkManager> holder;
    return holder;
}

} // namespace

SdkManager& SdkManager::instance() {
    return shared().get([] { return new SdkManager; });
}

void SdkManager::startOverForTests() {
    shared().startOver();
}

SdkManager::SdkManager() = default;

SdkManager::~SdkManager() = default;

void SdkManager::downloadSdkList() {
    std::thread([this] { runListProcedure(); }).detach();
}

std::vector<std::shared_ptr<Sdk>> SdkManager::getSdks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sdks;
}

ErrorCode SdkManager::parseSdkList(const std::string& body, std::vector<std::shared_ptr<Sdk>>& records) {
    Json::Value root;
    if (!parseJson(body, root) || !root.isArray())
        return ErrorCode(SdkListInvalid);
    for (const Json::Value& element : root) {
        // An element that is not an object describes nothing; the rest of the list still counts.
        if (!element.isObject())
            continue;
        records.push_back(
            std::make_shared<Sdk>(stringMember(element, "title"), stringMember(element, "release"),
                                  stringMember(element, "version"), stringMember(element, "linux"), 0));
        // Optional; a digest in any other form counts as none.
        records.back()->setSha256(FileDigest::normalisedSha256(stringMember(element, "sha256")));
    }
    return ErrorCode();
}

void SdkManager::sortForDisplay(std::vector<std::shared_ptr<Sdk>>& records) {
    struct Key {
        bool parsed;
        std::int32_t value;
    };
    auto keyOf = [](const std::shared_ptr<Sdk>& sdk) {
        int major, minor, micro;
        bool fourth;
        Key key{parseVersion(sdk->getVersion(), major, minor, micro, fourth), 0};
        if (key.parsed)
            key.value = versionValue(major, minor, micro);
        return key;
    };
    std::vector<std::pair<Key, std::shared_ptr<Sdk>>> keyed;
    keyed.reserve(records.size());
    for (const auto& sdk : records)
        keyed.emplace_back(keyOf(sdk), sdk);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first.parsed != b.first.parsed)
            return a.first.parsed;
        return a.first.parsed && a.first.value > b.first.value;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        records[i] = keyed[i].second;
}

void SdkManager::runListProcedure() {
    const ErrorCode status = fetchSdkList();
    queueToApp(new DownloadedEvent<void*>(status, nullptr, EVT_SDK_LIST_DOWNLOADED));
    // An old list announces nothing: what it offers cannot be downloaded now anyway.
    if (status.isSuccess())
        checkForSdkUpdates();
}

ErrorCode SdkManager::fetchSdkList() {
    {
        // Staging folders of another process's running installation are not leftovers.
        DownloadLock otherProcesses(DownloadLock::Kind::Sdks);
        if (otherProcesses.tryAcquire())
            m_storage.removeLeftovers(SdkStorage::root());
    }
    WebRequest request;
    request.getSdkList();
    ErrorCode status = request.errorCode();
    if (status.isSuccess()) {
        std::vector<std::shared_ptr<Sdk>> listed;
        status = parseSdkList(request.responseBody(), listed);
        {
            // A record that is downloading keeps its object, so the download's event still finds its row.
            std::lock_guard<std::mutex> lock(m_mutex);
            std::vector<std::shared_ptr<Sdk>> downloading;
            for (const auto& known : m_sdks) {
                if (known->isProcessing() && known->isOnServer())
                    downloading.push_back(known);
            }
            for (auto& record : listed) {
                const auto same =
                    std::find_if(downloading.begin(), downloading.end(), [&record](const auto& known) {
                        return known->getFile() == record->getFile() &&
                               known->getVersion() == record->getVersion();
                    });
                if (same != downloading.end()) {
                    record = *same;
                    downloading.erase(same); // each one stands for one list entry
                }
            }
        }
        std::vector<std::shared_ptr<Sdk>> fresh;
        for (const auto& record : listed) {
            if (!record->isProcessing())
                fresh.push_back(record);
        }
        if (status.isSuccess()) {
            refreshSdks(fresh, true);
            addLocalSdks(listed);
            ListCache(kCacheName).save(request.responseBody());
            // A later fetch replaces the catalogue instead of listing every SDK twice.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sdks = std::move(listed);
            m_listTime = std::time(nullptr);
            m_staleTime = -1;
        }
    }
    if (!status.isSuccess())
        useLastGoodList();
    return status;
}

void SdkManager::useLastGoodList() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_sdks.empty()) {
            m_staleTime = m_listTime;
            return;
        }
    }
    std::vector<std::shared_ptr<Sdk>> cached;
    std::string body;
    std::time_t savedAt = 0;
    if (ListCache(kCacheName).load(body, savedAt) && parseSdkList(body, cached).isSuccess())
        refreshSdks(cached, true);
    else
        savedAt = 0;
    addLocalSdks(cached);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A fetch that ended meanwhile keeps its answer.
    if (!m_sdks.empty())
        return;
    m_sdks = std::move(cached);
    m_listTime = savedAt;
    m_staleTime = savedAt;
}

std::time_t SdkManager::staleListTime() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_staleTime;
}

void SdkManager::addLocalSdks(std::vector<std::shared_ptr<Sdk>>& catalogue) {
    const fs::path root = SdkStorage::root();
    std::vector<std::string> folders;
    std::error_code error;
    for (fs::directory_iterator it(root, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_directory(typeError))
            continue;
        folders.push_back(name);
    }
    for (const std::string& name : folders) {
        const bool listed =
            std::any_of(catalogue.begin(), catalogue.end(),
                        [&name](const std::shared_ptr<Sdk>& sdk) { return sdk->getFolderName() == name; });
        if (!listed)
            catalogue.push_back(addLocalSdk(name));
    }
}

std::shared_ptr<Sdk> SdkManager::addLocalSdk(const std::string& folderName) {
    PersistedSettings& settings = PersistedSettings::instance();
    const wxString name = wide(folderName);
    const fs::path bin = SdkStorage::root() / folderName / "bin";
    std::string version = utf8(settings.getSdkVersion(name));
    if (version.empty())
        version = SdkStorage::readFirstLine(bin / "version.txt");
    if (version.empty())
        version = SdkStorage::readFirstLine(bin / "api.db");
    std::string release = utf8(settings.getSdkRelease(name));
    if (release.empty())
        release = "Unreleased";
    std::string title = utf8(settings.getSdkTitle(name));
    if (title.empty())
        title = "Lumora " + version;
    auto sdk = std::make_shared<Sdk>(title, release, version, folderName + ".zip", 0);
    refreshSdk(sdk, false);
    return sdk;
}

void SdkManager::refreshSdk(const std::shared_ptr<Sdk>& sdk, bool onServer) {
    sdk->setOnServer(onServer);
    if (!sdk->hasUsableFile()) {
        // A name that could point outside the SDK folder is neither looked up on disk nor asked about.
        sdk->setInstalled(false);
        sdk->setSize(0);
        return;
    }
    const fs::path folder = SdkStorage::root() / sdk->getFolderName();
    const bool installed = SdkStorage::isInstalled(folder);
    sdk->setInstalled(installed);
    if (installed) {
        sdk->setSize(SdkStorage::sizeOf(folder));
    } else {
        WebRequest request;
        sdk->setSize(request.getSdkSize(wide(sdk->getFile())));
    }
}

void SdkManager::refreshSdks(const std::vector<std::shared_ptr<Sdk>>& sdks, bool onServer) {
    // Each SDK that is not installed costs one round trip to the site for its size; a few at a time keep a
    // long list from waiting on them one after the other. Each record is refreshed by exactly one helper,
    // and the catalogue order is the list's, so the result is the same as one after the other.
    const std::size_t helpers = std::min<std::size_t>(kSizeQueries, sdks.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < sdks.size(); i = next++)
            refreshSdk(sdks[i], onServer);
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}

void SdkManager::checkForSdkUpdates() {
    const int policy = PersistedSettings::instance().getSdkUpdatePolicy();
    if (policy == 2)
        return;
    std::shared_ptr<Sdk> prerelease, installed, available;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& sdk : m_sdks) {
            // An SDK that cannot be downloaded is never offered.
            if (!sdk->hasUsableFile())
                continue;
            if (sdk->isPrerelease()) {
                prerelease = sdk;
            } else if (sdk->isInstalled()) {
                if (!installed || isVersionOlder(installed->getVersion(), sdk->getVersion()))
                    installed = sdk;
            } else if (sdk->isOnServer()) {
                if (!available || isVersionOlder(available->getVersion(), sdk->getVersion()))
                    available = sdk;
            }
        }
    }
    const bool newer =
        available && (!installed || isVersionOlder(installed->getVersion(), available->getVersion()));
    // The user deleted this release (or a newer one) on purpose: it is only announced until a newer one is
    // published, so that the next start does not bring it back.
    const std::string deleted = utf8(PersistedSettings::instance().getDeletedSdkVersion());
    const bool declined =
        available && !deleted.empty() &&
        (available->getVersion() == deleted || isVersionOlder(available->getVersion(), deleted));
    if (newer && policy == 0 && !declined) {
        queueDownload(available);
        queueToApp(new ListEvent<std::shared_ptr<Sdk>>({available}, EVT_SDKS_DOWNLOADED));
    } else if (newer) {
        queueToApp(new ListEvent<std::shared_ptr<Sdk>>({available}, EVT_SDKS_AVAILABLE));
    } else if (prerelease && !prerelease->isInstalled()) {
        // A prerelease is only ever announced, never downloaded without a click.
        queueToApp(new ListEvent<std::shared_ptr<Sdk>>({prerelease}, EVT_SDKS_AVAILABLE));
    }
}

void SdkManager::queueDownload(std::shared_ptr<Sdk> sdk) {
    // Queued or running already (a click racing the automatic download), or a name that cannot be installed.
    if (!sdk || sdk->isProcessing() || !sdk->hasUsableFile())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (sdk->isProcessing())
            return;
        sdk->setProcessing(true);
        sdk->setTransfer(std::make_shared<Transfer>());
    }
    m_downloads.add([this, sdk] { installSdk(sdk, true); }, sdk->getTransfer());
}

void SdkManager::cancelDownload(const std::shared_ptr<Sdk>& sdk) {
    const std::shared_ptr<Transfer> transfer = sdk ? sdk->getTransfer() : nullptr;
    if (!transfer)
        return;
    transfer->cancel();
    // Still waiting: it never starts, and the row hears of it now. A running one ends by itself.
    withdrawDownload(sdk, Transfer::cancelledStatus());
}

bool SdkManager::withdrawDownload(const std::shared_ptr<Sdk>& sdk, const ErrorCode& status) {
    const std::shared_ptr<Transfer> transfer = sdk->getTransfer();
    if (!transfer || !m_downloads.withdraw(transfer))
        return false;
    sdk->setTransfer(nullptr);
    sdk->setProcessing(false);
    transfer->finish();
    queueToApp(new DownloadedEvent<std::shared_ptr<Sdk>>(status, sdk, EVT_SDK_DOWNLOADED));
    return true;
}

int SdkManager::withdrawWaitingDownloads(const ErrorCode& status) {
    int withdrawn = 0;
    for (const auto& sdk : getSdks()) {
        if (withdrawDownload(sdk, status))
            ++withdrawn;
    }
    return withdrawn;
}

bool SdkManager::hasRoomFor(const Sdk& sdk) {
    const std::int64_t size = sdk.getSize();
    if (size <= 0)
        return true; // nothing known to check against
    // The archive in the download folder, and the unpacked SDK beside the others; SDK archives unpack to
    // about twice their size.
    const auto archive = static_cast<std::uint64_t>(size);
    DiskSpace::Shortfall shortfall;
    if (DiskSpace::fits({{std::string(DownloadFolder::path().fn_str()), archive},
                         {SdkStorage::root().string(), 2 * archive}},
                        shortfall))
        return true;
    UiBridge::get().queueMessage(
        wxString::Format(_("There is not enough free space in %s to download the %s SDK: %s are needed, "
                           "%s are free."),
                         wxString(shortfall.folder.c_str(), wxConvFile), wide(sdk.getTitle()),
                         DiskSpace::describe(shortfall.needed), DiskSpace::describe(shortfall.available)),
        UiBridge::DialogKind::Error);
    return false;
}

void SdkManager::cancelAllDownloads() {
    for (const auto& sdk : getSdks())
        cancelDownload(sdk);
}

void SdkManager::reportDownloadFailure(const Sdk& sdk, const ErrorCode& status, int withdrawn) {
    wxString text = wxString::Format(_("Unable to download the %s SDK. Error code: %d"), wide(sdk.getTitle()),
                                     static_cast<int>(status.value()));
    if (withdrawn > 0)
        text += "\n\n" + wxString::Format(wxPLURAL("The SDK waiting after it was not downloaded either.",
                                                   "The %d SDKs waiting after it were not downloaded either.",
                                                   withdrawn),
                                          withdrawn);
    UiBridge::get().queueMessage(ErrorAdvice::withAdvice(text, status, CurrentSdk::folderPathOf(sdk)),
                                 UiBridge::DialogKind::Error);
}

ErrorCode SdkManager::install(const std::shared_ptr<Sdk>& sdk) {
    if (!sdk || !sdk->hasUsableFile())
        return ErrorCode(FileWriteFailed);
    AgreementManager::instance().checkAgreement();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (sdk->isProcessing() || m_downloads.isActive())
            return ErrorCode(DownloadLocked);
        sdk->setProcessing(true);
    }
    return installSdk(sdk, false);
}

ErrorCode SdkManager::installSdk(const std::shared_ptr<Sdk>& sdk, bool queued) {
    DownloadLock otherProcesses(DownloadLock::Kind::Sdks);
    if (queued) {
        // Without a usable lock file the program still installs, as it did before there was a lock.
        otherProcesses.acquire();
    } else if (!otherProcesses.tryAcquire()) {
        sdk->setProcessing(false);
        queueToApp(
            new DownloadedEvent<std::shared_ptr<Sdk>>(ErrorCode(DownloadLocked), sdk, EVT_SDK_DOWNLOADED));
        return ErrorCode(DownloadLocked);
    }
    const std::string file = sdk->getFile();
    const std::string folderName = sdk->getFolderName();
    const std::shared_ptr<Transfer> transfer = sdk->getTransfer();
    ErrorCode status;
    bool explained = false; // the user has already been told why (the disk space message)
    if (!sdk->hasUsableFile()) {
        status = FileWriteFailed;
    } else if (transfer && transfer->isCancelled()) {
        status = Transfer::cancelledStatus();
    } else if (!hasRoomFor(*sdk)) {
        status = DiskSpaceLow;
        explained = true;
    } else {
        // What an interrupted attempt fetched is kept until the archive is installed, so the next attempt
        // (a retry here, a cancel, or the next run) asks only for the rest.
        ResumableDownload archive(WebRequest::sdkArchive(wide(file)));
        archive.report(transfer);
        // The size the site announced before the download (an installed SDK's size is its folder's) and
        // the list's checksum: an archive that differs is never unpacked.
        archive.expect(
            sdk->isInstalled() ? 0 : static_cast<std::uint64_t>(std::max<std::int64_t>(sdk->getSize(), 0)),
            sdk->getSha256());
        status = archive.run();
        if (status.isSuccess()) {
            status = extractSdk(fs::path(std::string(archive.path().fn_str())), folderName, transfer);
            // An archive whose unpacking was cancelled is whole: the next attempt unpacks it without a fetch.
            if (!Transfer::isCancellation(status))
                archive.remove();
        }
    }
    if (transfer) {
        sdk->setTransfer(nullptr);
        transfer->finish();
    }
    // The site may have published another archive since the list was read: the next attempt compares with
    // what the site says now.
    if (status == ErrorCode(DownloadMismatch))
        refreshSdk(sdk, sdk->isOnServer());
    sdk->setInstalled(status.isSuccess());
    // The size on disk is measured here, on the worker, before the tab hears of the installation.
    if (status.isSuccess())
        sdk->setSize(SdkStorage::sizeOf(SdkStorage::root() / folderName));
    sdk->setProcessing(false);
    if (sdk->isPrerelease() && status.isSuccess()) {
        // The list may stop naming a prerelease; the disk scan then finds its facts here.
        PersistedSettings& settings = PersistedSettings::instance();
        const wxString name = wide(folderName);
        settings.setSdkRelease(name, wide(sdk->getRelease()));
        settings.setSdkTitle(name, wide(sdk->getTitle()));
        settings.setSdkVersion(name, wide(sdk->getVersion()));
    }
    // Before the event: whoever hears of the download finds its box already waiting its turn. A cancel was
    // the user's own doing and says nothing.
    if (queued && !status.isSuccess() && !explained && !Transfer::isCancellation(status)) {
        // What the waiting downloads would meet too ends them now, and the one box speaks for all of them.
        const int withdrawn = BatchFailure::endsTheQueue(status) ? withdrawWaitingDownloads(status) : 0;
        reportDownloadFailure(*sdk, status, withdrawn);
    }
    queueToApp(new DownloadedEvent<std::shared_ptr<Sdk>>(status, sdk, EVT_SDK_DOWNLOADED));
    return status;
}

ErrorCode SdkManager::extractSdk(const fs::path& archive, const std::string& folderName,
                                 const std::shared_ptr<Transfer>& transfer) {
    UiBridge::get().setCanExit(false);
    // The toolkit's file functions and zip reader log what they find wrong, quoting names the server chose;
    // in the program those messages would open the toolkit's own error boxes. The failure is reported
    // once, as the status of the download.
    wxLogNull quiet;
    const fs::path root = SdkStorage::root();
    ErrorCode status;
    fs::path staging;
    // The archive goes into a hidden folder beside its final place: an installation that fails or is cut
    // short never leaves a folder that looks installed, and an earlier one is replaced only when complete.
    if (!m_storage.beginStaging(root, folderName, staging)) {
        status = ExtractCreateDirFailed;
    } else {
        ExtractProgress progress;
        if (transfer) {
            progress = [transfer](std::size_t finished, std::size_t total) {
                transfer->setUnpacked(finished, total);
                return !transfer->isCancelled();
            };
        }
        status = extractZip(nativePath(archive), nativePath(staging), progress);
        if (transfer && transfer->isCancelled())
            status = Transfer::cancelledStatus();
        SdkStorage::makeOwnerExecutable(staging / "bin");
        if (!status.isSuccess())
            m_storage.discardStaging(root, folderName);
        else if (!m_storage.commitStaging(root, folderName))
            status = ExtractCreateDirFailed;
    }
    if (!Transfer::isCancellation(status)) {
        std::error_code ignored;
        fs::remove(archive, ignored);
    }
    UiBridge::get().setCanExit(true);
    return status;
}

void SdkManager::deleteSdk(std::shared_ptr<Sdk> sdk) {
    if (!sdk)
        return;
    std::thread([this, sdk] {
        DownloadLock otherProcesses(DownloadLock::Kind::Sdks);
        otherProcesses.acquire();
        removeSdk(sdk);
    }).detach();
}

ErrorCode SdkManager::remove(const std::shared_ptr<Sdk>& sdk) {
    if (!sdk)
        return ErrorCode(DeleteFailed);
    DownloadLock otherProcesses(DownloadLock::Kind::Sdks);
    if (sdk->isProcessing() || m_downloads.isActive() || !otherProcesses.tryAcquire())
        return ErrorCode(DownloadLocked);
    return removeSdk(sdk) ? ErrorCode() : ErrorCode(DeleteFailed);
}

bool SdkManager::removeSdk(const std::shared_ptr<Sdk>& sdk) {
    // Only a plain folder name directly under the SDK root is ever removed, and never while it is installing.
    if (!sdk->hasUsableFile() || sdk->isProcessing()) {
        queueToApp(new DeletedEvent<std::shared_ptr<Sdk>>(false, sdk, EVT_SDK_DELETED));
        return false;
    }
    const std::string folderName = sdk->getFolderName();
    const fs::path root = SdkStorage::root();
    const bool removed = m_storage.removeFolder(root, folderName);
    std::error_code error;
    // The folder is moved aside before anything in it is removed: when that move failed, the SDK is still
    // there as it was, and so are its record and settings.
    const bool untouched =
        !removed && fs::symlink_status(root / folderName, error).type() != fs::file_type::not_found;
    if (sdk->isOnServer() || untouched) {
        refreshSdk(sdk, sdk->isOnServer());
    } else {
        PersistedSettings::instance().deleteSdkInfo(wide(folderName));
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find(m_sdks.begin(), m_sdks.end(), sdk);
        if (it != m_sdks.end())
            m_sdks.erase(it);
    }
    if (removed)
        rememberDeletedVersion(sdk->getVersion());
    queueToApp(new DeletedEvent<std::shared_ptr<Sdk>>(removed, sdk, EVT_SDK_DELETED));
    return removed;
}

void SdkManager::rememberDeletedVersion(const std::string& version) {
    // Only ever raised: deleting an older SDK later must not let a deleted newer one come back.
    PersistedSettings& settings = PersistedSettings::instance();
    const std::string remembered = utf8(settings.getDeletedSdkVersion());
    if (!version.empty() && !isVersionOlder(version, remembered))
        settings.setDeletedSdkVersion(wide(version));
}

bool SdkManager::isTooOldForCustomLocation(const std::string& version) {
    return !isVersionOlder(customLocationMinimumVersion, version) && version != customLocationMinimumVersion;
}

} // namespace SdkManager
