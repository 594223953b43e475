#pragma once

#include "core/ErrorCode.h"
#include "devices/Device.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace SdkManager {

// The catalogue's order: display names in descending character-code order, one record per display name.
struct DisplayNameDescending {
    bool operator()(const std::shared_ptr<Device>& a, const std::shared_ptr<Device>& b) const;
};
using DeviceSet = std::set<std::shared_ptr<Device>, DisplayNameDescending>;

// Keeps the first record of each display name and appends the part number to the kept one.
void mergeDevice(DeviceSet& devices, const std::shared_ptr<Device>& device, const wxString& partNumber);

// Turns the device catalogue service's answer into records: each catalogued element becomes a record
// with its installed, updated, New and first-seen flags, handed to add with the element's part number.
// Elements that are not objects, have fields of the wrong type or a name that cannot be a folder name
// are skipped; a body that is not a JSON array yields DeviceListInvalid.
using AddDevice = std::function<void(const std::shared_ptr<Device>& device, const wxString& partNumber)>;
ErrorCode parseDeviceList(const std::string& body, const AddDevice& add);

// The devices installed in the download location, for when no list is known at all: one record per device
// folder, installed and current, in the given group, named as its "simulator.json" names it (else by its
// folder), with no part number. Hidden folders (an unfinished installation) are not devices.
void listInstalledDevices(const wxString& group, const AddDevice& add);

// Group order of the Devices tab, true when group a is placed before b: descending, token by token, numeric
// tokens (floating point accepted) by value, case-sensitive. Not consistent for every set of names, so it is
// only ever used with std::stable_sort.
bool compareGroupNames(const wxString& a, const wxString& b);

struct DeviceGroup {
    wxString name;
    std::vector<std::shared_ptr<Device>> devices; // display-name order
};

// One group per distinct group name (also where the order above is inconsistent), in group order, each
// holding its records in display-name order.
std::vector<DeviceGroup> groupDevices(const std::vector<std::shared_ptr<Device>>& devices);

} // namespace SdkManager
