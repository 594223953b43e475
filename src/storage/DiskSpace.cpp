/*
 * Adds up the requested bytes per device and compares each sum with the free space there. fits has
 * look turn each folder into a device number and its free bytes, collects these in a local map,
 * and reports the overfull device that the caller's list reached first. Nothing is reserved, so
 * the answer holds only for the moment of the check.
 */
#include "storage/DiskSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <map>

namespace SdkManager {

namespace {

// The file system of the folder or of its nearest existing parent; false when none can be looked at.
bool look(std::string folder, dev_t& device, std::uint64_t& available) {
    for (;;) {
        struct stat info {};
        struct statvfs space {};
        if (::stat(folder.c_str(), &info) == 0 && ::statvfs(folder.c_str(), &space) == 0) {
            device = info.st_dev;
            available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
            return true;
        }
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder.size() <= 1)
            return false;
        // "/data/sdk" becomes "/data", then "/": the root slash is kept, so an absolute path ends
        // there at the latest.
        folder.erase(slash == 0 ? 1 : slash);
    }
}

} // namespace

bool DiskSpace::fits(const std::vector<Need>& needs, Shortfall& shortfall) {
    struct Disk {
        std::uint64_t needed = 0;
        std::uint64_t available = 0;
        std::string firstFolder;
        std::size_t firstIndex = 0;
    };
    std::map<dev_t, Disk> disks;
    for (std::size_t i = 0; i < needs.size(); ++i) {
        dev_t device = 0;
        std::uint64_t available = 0;
        if (!look(needs[i].folder, device, available))
            continue;
        auto found = disks.find(device);
        if (found == disks.end())
            found = disks.emplace(device, Disk{0, available, needs[i].folder, i}).first;
        found->second.needed += needs[i].bytes;
    }
    const Disk* worst = nullptr;
    for (const auto& entry : disks) {
        const Disk& disk = entry.second;
        // Needs of 6 and 5 GB fail together on 10 GB free, though each fits alone. The map runs in
        // device order, so firstIndex restores the caller's.
        if (disk.needed > disk.available && (!worst || disk.firstIndex < worst->firstIndex))
            worst = &disk;
    }
    if (!worst)
        return true;
    shortfall.folder = worst->firstFolder;
    shortfall.needed = worst->needed;
    shortfall.available = worst->available;
    return false;
}

std::string DiskSpace::describe(std::uint64_t bytes) {
    char text[32];
    // The unit is chosen before rounding, so 999999999 bytes gives "1000 MB".
    if (bytes >= 1000000000ull)
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    else if (bytes >= 1000000ull)
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
    return text;
}

} // namespace SdkManager
