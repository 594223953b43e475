#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SdkManager {

// Whether what a download is about to write fits on the disks it goes to. Several folders on one file
// system share its free space, so their needs add up there.
class DiskSpace {
public:
    struct Need {
        std::string folder; // need not exist yet: its nearest existing parent decides the file system
        std::uint64_t bytes = 0;
    };
    struct Shortfall {
        std::string folder;          // the first folder, in the order given, whose file system lacks room
        std::uint64_t needed = 0;    // on that file system, all needs together
        std::uint64_t available = 0; // free for this user there
    };

    // False, with the shortfall, when some file system has less room than its needs; true when all fit or
    // the space cannot be told (a check that cannot look stops nothing).
    static bool fits(const std::vector<Need>& needs, Shortfall& shortfall);
    // "1.2 GB", "340 MB", "12 kB".
    static std::string describe(std::uint64_t bytes);
};

} // namespace SdkManager
