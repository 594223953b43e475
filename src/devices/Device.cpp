/*
 * Keeps the changing state of one device behind a single mutex, so that list parsing, download
 * workers and other threads can share the record. The accessors lock, copy a value in or out and
 * unlock; none calls another, which matters because std::mutex must not be locked twice by one
 * thread. Two calls in a row are not one step: another thread may change the record between them.
 */
#include "devices/Device.h"

#include "devices/DeviceNameKey.h"
#include "services/Transfer.h"

namespace SdkManager {

Device::Device(const wxString& name, const wxString& displayName, const wxString& group, bool upcoming)
    : m_name(name), m_displayName(displayName), m_group(group), m_upcoming(upcoming) {}

Device::~Device() = default;

// The constant members never change, but the lock is taken for them too so that every read looks alike.
wxString Device::getName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

wxString Device::getDisplayName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_displayName;
}

wxString Device::getGroup() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_group;
}

wxString Device::getInfoHash() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_infoHash;
}

std::vector<wxString> Device::getPartNumbers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_partNumbers;
}

std::string Device::getArchiveSha256(const wxString& partNumber) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // find rather than operator[], which would insert an empty entry for an unknown part number
    // and cannot be used on a const map.
    const auto found = m_archiveSha256.find(partNumber);
    return found == m_archiveSha256.end() ? std::string() : found->second;
}

void Device::setArchiveSha256(const wxString& partNumber, const std::string& sha256) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_archiveSha256[partNumber] = sha256;
}

bool Device::isUpcoming() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_upcoming;
}

bool Device::isInstalled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_installed;
}

bool Device::isProcessing() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_processing;
}

bool Device::isNew() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_new;
}

bool Device::isUpdated() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updated;
}

bool Device::isFirstSeen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstSeen;
}

// The hash is compared with the one stored at the last installation to decide Updated, so it must
// be set before that test.
void Device::setInfoHash(const wxString& infoHash) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_infoHash = infoHash;
}

void Device::setInstalled(bool installed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_installed = installed;
}

// Testing isProcessing and then setting it takes the lock twice; DeviceManager::install holds the
// catalogue's lock around both.
void Device::setProcessing(bool processing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processing = processing;
}

// The caller gets its own share, so the transfer outlives a setTransfer(nullptr) made meanwhile.
std::shared_ptr<Transfer> Device::getTransfer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfer;
}

void Device::setTransfer(std::shared_ptr<Transfer> transfer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transfer = std::move(transfer);
}

void Device::setNew(bool isNew) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_new = isNew;
}

void Device::setUpdated(bool updated) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updated = updated;
}

void Device::setFirstSeen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firstSeen = true;
}

// Duplicates are kept, and order matters: the manager downloads the archive of the first number.
void Device::addPartNumber(const wxString& partNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_partNumbers.push_back(partNumber);
}

// Both flags change under one lock, so no getter can run between the two writes.
void Device::setInstallState(bool installed, bool updated) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_installed = installed;
    m_updated = updated;
}

bool compareDeviceNames(const std::shared_ptr<Device>& a, const std::shared_ptr<Device>& b) {
    // Each getter unlocks before the next one runs, so two records are never locked together.
    return DeviceNameKey(a->getDisplayName()) < DeviceNameKey(b->getDisplayName());
}

} // namespace SdkManager
