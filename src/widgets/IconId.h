#pragma once

#include <array>
#include <cstddef>

namespace SdkManager {

// The installed icons. The values index the icon cache and must stay in step with kIconFileNames.
enum class IconId {
    CollapseArrow = 0,
    ExpandedArrow = 1,
    Download = 2,
    Delete = 3,
    New = 4,
    Future = 5,
    AvailableUpdates = 6,
    AppIcon = 7,
    Processing1 = 8,
    Processing2 = 9,
    Processing3 = 10,
    Processing4 = 11,
    Processing5 = 12,
    Processing6 = 13,
    Processing7 = 14,
    Processing8 = 15,
};

constexpr std::size_t kIconCount = 16;

// File names in the resources directory, indexed by IconId.
constexpr std::array<const char*, kIconCount> kIconFileNames = {
    "icons8-collapse-arrow.png",
    "icons8-expanded-arrow.png",
    "icons8-download.png",
    "icons8-delete.png",
    "icons8-new.png",
    "icons8-future.png",
    "icons8-available-updates.png",
    "lumora-icon.png",
    "icons8-processing-1.png",
    "icons8-processing-2.png",
    "icons8-processing-3.png",
    "icons8-processing-4.png",
    "icons8-processing-5.png",
    "icons8-processing-6.png",
    "icons8-processing-7.png",
    "icons8-processing-8.png",
};

} // namespace SdkManager
