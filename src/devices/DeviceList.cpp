#include "devices/DeviceList.h"

#include "core/Clock.h"
#include "devices/DeviceNameKey.h"
#include "devices/JsonFields.h"
#include "devices/LibraryFiles.h"
#include "services/Account.h"
#include "services/JsonParse.h"
#include "services/ResponseLimits.h"
#include "storage/FileDigest.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <map>
#include <utility>

namespace SdkManager {

namespace {

const char* const kNonLmrGroup = "Non-LMR";

// Identifiers of the list are plain ASCII in practice; they go through the locale's conversion. A text that
// does not convert reads as empty, which the tests below then reject.
wxString fromLocal(const std::string& text) {
    return wxString(text.data(), *wxConvCurrent, text.size());
}

struct ListEntry {
    std::string name;
    std::string displayName;
    std::string group;
    std::string infoHash;
    std::string partNumber;
    std::string sha256;
    bool upcoming = false;
};

// False when the element is not an object or one of its fields has the wrong JSON type.
bool readEntry(const Json::Value& element, ListEntry& entry) {
    using namespace JsonFields;
    if (!element.isObject())
        return false;
    // The checksum is an addition to the list: one of the wrong type counts as none, not as a broken entry.
    if (!readString(element, "sha256", entry.sha256))
        entry.sha256.clear();
    return readString(element, "displayName", entry.displayName) &&
           readString(element, "group", entry.group) && readString(element, "name", entry.name) &&
           readBool(element, "upcoming", entry.upcoming) &&
           readString(element, "lmrInfoHash", entry.infoHash) &&
           readString(element, "partNumber", entry.partNumber);
}

void markUpcomingAccess() {
    Account& account = Account::instance();
    if (!account.hasUpcomingAccess())
        account.setUpcomingAccess(true);
}

// What the per-device rules compare with, taken once per list: the list is read at one moment.
struct ListContext {
    PersistedSettings& settings;
    wxString devicesFolder;             // with its trailing separator
    wxDateTime newSince;                // first seen after this (UTC wall-clock time): New
    std::vector<wxString> firstSeenNow; // devices first seen in this list, stored together at the end
};

ListContext makeContext() {
    PersistedSettings& settings = PersistedSettings::instance();
    // First-seen times are kept as UTC wall-clock text and compared as such.
    const wxDateTime nowUtc = Clock::now().ToUTC();
    return {settings,
            devicesDirectory(settings.getDownloadLocation()).GetPath(wxPATH_GET_SEPARATOR),
            nowUtc - wxDateSpan::Week(),
            {}};
}

// Installed, Updated, New and first-seen, from the disk and the settings kept between runs.
void applyLocalState(Device& device, ListContext& context) {
    const wxString name = device.getName();
    const bool installed = wxDirExists(context.devicesFolder + name);
    device.setInstalled(installed);
    device.setUpdated(installed && context.settings.getDeviceHash(name) != device.getInfoHash());

    const wxDateTime firstSeen = context.settings.getFirstSeen(name);
    if (firstSeen.IsValid()) {
        // Seen a week ago or earlier is no longer New.
        device.setNew(firstSeen.IsLaterThan(context.newSince));
    } else {
        device.setNew(true);
        device.setFirstSeen();
        context.firstSeenNow.push_back(name);
    }
}

} // namespace

bool DisplayNameDescending::operator()(const std::shared_ptr<Device>& a,
                                       const std::shared_ptr<Device>& b) const {
    return a->getDisplayName() > b->getDisplayName();
}

void mergeDevice(DeviceSet& devices, const std::shared_ptr<Device>& device, const wxString& partNumber) {
    const auto inserted = devices.insert(device);
    (*inserted.first)->addPartNumber(partNumber);
    // A record kept from an earlier list learns what this list says of the archive.
    if (!inserted.second)
        (*inserted.first)->setArchiveSha256(partNumber, device->getArchiveSha256(partNumber));
}

ErrorCode parseDeviceList(const std::string& body, const AddDevice& add) {
    Json::Value root;
    if (!parseJson(body, root) || !root.isArray())
        return ErrorCode(DeviceListInvalid);

    ListContext context = makeContext();
    for (const Json::Value& element : root) {
        ListEntry entry;
        if (!readEntry(element, entry) || entry.group.empty())
            continue;
        // A missing or null name reads as empty; a name must be one plain component to become a folder.
        const wxString deviceName = fromLocal(entry.name);
        if (!isPlainFileName(deviceName))
            continue;
        // An upcoming device shows the account may see them, even in a group that is not catalogued.
        if (entry.upcoming)
            markUpcomingAccess();
        if (entry.group == kNonLmrGroup)
            continue;

        auto device = std::make_shared<Device>(
            deviceName, wxString::FromUTF8(entry.displayName.data(), entry.displayName.size()),
            fromLocal(entry.group), entry.upcoming);
        device->setInfoHash(fromLocal(entry.infoHash));
        // Optional; a digest in any other form counts as none.
        device->setArchiveSha256(fromLocal(entry.partNumber), FileDigest::normalisedSha256(entry.sha256));
        applyLocalState(*device, context);
        add(device, fromLocal(entry.partNumber));
    }
    // One write of the settings file for the whole list instead of one per new device.
    context.settings.setFirstSeen(context.firstSeenNow);
    return ErrorCode();
}

void listInstalledDevices(const wxString& group, const AddDevice& add) {
    const wxString folder =
        devicesDirectory(PersistedSettings::instance().getDownloadLocation()).GetPath(wxPATH_GET_SEPARATOR);
    if (!wxDirExists(folder))
        return;
    // Quiet: an unreadable folder is simply one with no devices.
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxString(), wxDIR_DIRS | wxDIR_NO_FOLLOW); more;
         more = dir.GetNext(&name)) {
        if (!isPlainFileName(name) || name.StartsWith("."))
            continue;
        wxString displayName = name;
        std::string content;
        Json::Value root;
        if (LibraryFiles::readWholeFile(wxFileName(folder + name, "simulator.json").GetFullPath(), content,
                                        ResponseLimits::maxJsonBytes) &&
            parseJson(content, root) && root.isObject() && root["displayName"].isString() &&
            !root["displayName"].asString().empty())
            displayName = wxString::FromUTF8(root["displayName"].asString());
        auto device = std::make_shared<Device>(name, displayName, group, false);
        device->setInstallState(true, false);
        add(device, wxString());
    }
}

bool compareGroupNames(const wxString& a, const wxString& b) {
    wxStringTokenizer tokensA(a, " ", wxTOKEN_STRTOK);
    wxStringTokenizer tokensB(b, " ", wxTOKEN_STRTOK);
    while (tokensA.HasMoreTokens() && tokensB.HasMoreTokens()) {
        const wxString tokenA = tokensA.GetNextToken();
        const wxString tokenB = tokensB.GetNextToken();
        if (tokenA == tokenB)
            continue;
        double numberA = 0;
        double numberB = 0;
        if (tokenA.ToCDouble(&numberA) && tokenB.ToCDouble(&numberB) && numberA != numberB)
            return numberA > numberB;
        return tokenA > tokenB;
    }
    return a > b;
}

std::vector<DeviceGroup> groupDevices(const std::vector<std::shared_ptr<Device>>& devices) {
    // Grouped by the exact name first, so an inconsistent order can never split or merge groups.
    std::map<wxString, std::vector<std::shared_ptr<Device>>> byName;
    for (const std::shared_ptr<Device>& device : devices)
        byName[device->getGroup()].push_back(device);

    std::vector<DeviceGroup> groups;
    groups.reserve(byName.size());
    for (auto& [name, members] : byName) {
        // The display-name order, each name read once.
        std::vector<std::pair<DeviceNameKey, std::shared_ptr<Device>>> keyed;
        keyed.reserve(members.size());
        for (std::shared_ptr<Device>& device : members)
            keyed.emplace_back(DeviceNameKey(device->getDisplayName()), std::move(device));
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t index = 0; index < keyed.size(); ++index)
            members[index] = std::move(keyed[index].second);
        groups.push_back({name, std::move(members)});
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DeviceGroup& a, const DeviceGroup& b) {
        return compareGroupNames(a.name, b.name);
    });
    return groups;
}

} // namespace SdkManager
