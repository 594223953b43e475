/*
 * Turns a list of row heights into running block tops, then answers position queries from that one
 * table. The constructor must see the heights in display order, since each top is the sum of all
 * blocks before it, and the lookups rely on that order for binary search.
 */
#include "ui/devices/DeviceRowGeometry.h"

#include <algorithm>

namespace SdkManager {

DeviceRowGeometry::DeviceRowGeometry(const std::vector<int>& rowHeights, int separatorHeight)
    : m_separatorHeight(separatorHeight) {
    m_tops.reserve(rowHeights.size() + 1);
    int top = 0;
    for (std::size_t i = 0; i < rowHeights.size(); ++i) {
        m_tops.push_back(top);
        // Heights 20, 0 and 30 with a separator of 2 give tops 0, 20 and 23, then the total 55.
        top += (i > 0 ? separatorHeight : 0) + std::max(rowHeights[i], 1);
    }
    m_tops.push_back(top);
}

int DeviceRowGeometry::rowTop(std::size_t index) const {
    return m_tops[index] + (index > 0 ? m_separatorHeight : 0);
}

std::pair<std::size_t, std::size_t> DeviceRowGeometry::rowsBetween(int top, int bottom) const {
    const std::size_t rows = count();
    if (rows == 0 || bottom <= 0 || top >= height() || top >= bottom)
        return {0, 0};
    // The last block that starts at or above top, and the first block that starts at or below bottom.
    const auto blocksEnd = m_tops.end() - 1;
    const auto firstBlock = std::upper_bound(m_tops.begin(), blocksEnd, top);
    const std::size_t first =
        firstBlock == m_tops.begin() ? 0 : static_cast<std::size_t>(firstBlock - m_tops.begin()) - 1;
    // With those tops, the range from 20 to 23 gives first 1 and last 2: the block starting at 23
    // stays out.
    const std::size_t last =
        static_cast<std::size_t>(std::lower_bound(m_tops.begin(), blocksEnd, bottom) - m_tops.begin());
    return {first, std::max(first, std::min(last, rows))};
}

} // namespace SdkManager
