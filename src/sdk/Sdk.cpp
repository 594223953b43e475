/*
 * Holds the facts and the changing state of one SDK, which several threads read and write. Each
 * accessor locks the mutex for a single field and hands out a copy, so two calls in a row may see
 * different moments. The name checks at the end decide whether the archive name may be used on
 * disk, and SdkManager asks them before it downloads, installs or removes anything.
 */
#include "sdk/Sdk.h"

#include "services/Transfer.h"

#include "core/VersionNumber.h"
#include "storage/FileSystem.h"

namespace SdkManager {

// The parameter has been moved from by then, so the prerelease flag is worked out from m_version,
// which is declared, and therefore initialised, before it.
Sdk::Sdk(std::string title, std::string release, std::string version, std::string file, std::int64_t size)
    : m_release(std::move(release)), m_title(std::move(title)), m_version(std::move(version)),
      m_file(std::move(file)), m_size(size), m_prerelease(hasFourthPart(m_version)) {}

Sdk::~Sdk() = default;

std::string Sdk::getTitle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

std::string Sdk::getRelease() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_release;
}

std::string Sdk::getVersion() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

std::string Sdk::getFile() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file;
}

std::int64_t Sdk::getSize() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_size;
}

bool Sdk::isInstalled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_installed;
}

bool Sdk::isProcessing() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_processing;
}

bool Sdk::isOnServer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_onServer;
}

bool Sdk::isPrerelease() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_prerelease;
}

void Sdk::setInstalled(bool installed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_installed = installed;
}

// The lock covers this one write only: code that tests isProcessing() and then claims the record
// must hold a lock of its own across both, as SdkManager::queueDownload does.
void Sdk::setProcessing(bool processing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processing = processing;
}

std::shared_ptr<Transfer> Sdk::getTransfer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfer;
}

void Sdk::setTransfer(std::shared_ptr<Transfer> transfer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transfer = std::move(transfer);
}

void Sdk::setOnServer(bool onServer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onServer = onServer;
}

std::string Sdk::getSha256() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sha256;
}

void Sdk::setSha256(std::string sha256) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sha256 = std::move(sha256);
}

// For an installed SDK this is the size of its folder, otherwise the archive size the site
// reports.
void Sdk::setSize(std::int64_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_size = size;
}

bool Sdk::hasUsableFile() const {
    // Goes through getFile() without locking first, because the mutex is not recursive.
    return isUsableFile(getFile());
}

std::string Sdk::getFolderName() const {
    return folderNameOf(getFile());
}

std::string Sdk::folderNameOf(const std::string& file) {
    // Only the last extension goes: "sdk-1.2.zip" gives "sdk-1.2", and ".zip" gives an empty name.
    const std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

bool Sdk::isUsableFile(const std::string& file) {
    for (const char c : file) {
        // Without the cast, bytes of non-ASCII UTF-8 letters would be negative where char is
        // signed and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    const std::string folder = folderNameOf(file);
    // A folder starting with '.' would be hidden from the disk scan and could collide with the staging
    // folders of an installation in progress.
    return isPlainFileName(wxString::FromUTF8(file)) && isPlainFileName(wxString::FromUTF8(folder)) &&
           folder.front() != '.';
}

} // namespace SdkManager
