#pragma once

#include <wx/string.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SdkManager {

class Transfer;

// One device model of the device library. Shared by the manager, the panels and the events; every access
// takes the record's own lock, and getters return copies.
class Device {
public:
    Device(const wxString& name, const wxString& displayName, const wxString& group, bool upcoming);
    virtual ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    wxString getName() const;
    wxString getDisplayName() const;
    wxString getGroup() const;
    wxString getInfoHash() const;
    std::vector<wxString> getPartNumbers() const;
    // The SHA-256 the list publishes for the archive of the part number; empty when none.
    std::string getArchiveSha256(const wxString& partNumber) const;
    bool isUpcoming() const;
    bool isInstalled() const;
    bool isProcessing() const;
    bool isNew() const;
    bool isUpdated() const;
    bool isFirstSeen() const;

    void setInfoHash(const wxString& infoHash);
    void setInstalled(bool installed);
    void setProcessing(bool processing);
    // The download the row shows while the device is queued, downloading or unpacking; null otherwise.
    std::shared_ptr<Transfer> getTransfer() const;
    void setTransfer(std::shared_ptr<Transfer> transfer);
    void setNew(bool isNew);
    void setUpdated(bool updated);
    // Only ever set: a device first seen during this run stays first-seen.
    void setFirstSeen();
    void addPartNumber(const wxString& partNumber);
    // The latest list's word on the part number's archive.
    void setArchiveSha256(const wxString& partNumber, const std::string& sha256);
    void setInstallState(bool installed, bool updated);

private:
    const wxString m_name;
    const wxString m_displayName;
    const wxString m_group;
    wxString m_infoHash;
    std::vector<wxString> m_partNumbers;
    std::map<wxString, std::string> m_archiveSha256; // by part number
    const bool m_upcoming;
    bool m_installed = false;
    bool m_processing = false;
    std::shared_ptr<Transfer> m_transfer;
    bool m_new = false;
    bool m_updated = false;
    bool m_firstSeen = false;
    mutable std::mutex m_mutex;
};

// Display-name order: case-insensitive, U+0113 read as "e", numeric tokens compared as numbers.
// The order is not a strict weak ordering for some mixes of numeric and text tokens, so sort with
// std::stable_sort (which stays in bounds and keeps every element), never std::sort.
bool compareDeviceNames(const std::shared_ptr<Device>& a, const std::shared_ptr<Device>& b);

} // namespace SdkManager
