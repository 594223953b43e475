// Whether a download fits: needs on one file system add up, a folder yet to be made counts on its nearest
// parent, and the first folder short of room is the one named.
#include "storage/DiskSpace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

std::uint64_t freeIn(const std::string& folder) {
    struct statvfs space {};
    EXPECT_EQ(::statvfs(folder.c_str(), &space), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize; the cast makes the
    // product 64-bit before it can overflow.
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

} // namespace

TEST(DiskSpace, NeedsOnOneFileSystemAddUpAndTheFirstShortFolderIsNamed) {
    TempDir temporary;
    const std::string folder = temporary.path();
    const std::string later = folder + "/not/yet/made";
    const std::uint64_t available = freeIn(folder);
    ASSERT_GT(available, 1000000u);
    // Amounts derive from the space free right now, so the cases hold on any disk. With 10,000,000
    // bytes free, the two-folder case asks for 6,000,000 and 5,000,000: each fits alone, and only
    // their sum of 11,000,000 does not. The folder listed first is the one expected back.
    const struct {
        const char* name;
        std::vector<DiskSpace::Need> needs;
        bool fits;
        std::string named;
    } cases[] = {
        {"a quarter fits", {{folder, available / 4}}, true, ""},
        {"nothing to write", {}, true, ""},
        {"twice the room", {{folder, available * 2}}, false, folder},
        {"two halves and more on one disk",
         {{later, available / 2 + 1000000}, {folder, available / 2}},
         false,
         later},
        {"a folder that cannot be looked at stops nothing", {{"", available * 4}}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskSpace::Shortfall shortfall;
        EXPECT_EQ(DiskSpace::fits(c.needs, shortfall), c.fits);
        if (c.fits)
            continue;
        EXPECT_EQ(shortfall.folder, c.named);
        std::uint64_t total = 0;
        for (const auto& need : c.needs)
            total += need.bytes;
        // Each failing case keeps its needs on one file system, so the shortfall must report their
        // full sum rather than the share of the named folder.
        EXPECT_EQ(shortfall.needed, total);
        EXPECT_GT(shortfall.needed, shortfall.available);
    }
    // Units are decimal: 2,400,000,000 / 10^9 gives 2.4 with one digit kept, while megabytes and
    // kilobytes come out whole, 340.2 as 340.
    EXPECT_EQ(DiskSpace::describe(2'400'000'000), "2.4 GB");
    EXPECT_EQ(DiskSpace::describe(340'200'000), "340 MB");
    EXPECT_EQ(DiskSpace::describe(12'000), "12 kB");
}
