#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace SdkManager {

// Where each row of an expanded device group lies, so that only the rows in view need widgets. Every row
// but the first has a separator line above it; a row's block is its separator and the row itself.
// Positions are relative to the top of the first row.
class DeviceRowGeometry {
public:
    DeviceRowGeometry() = default;
    // The height of each row (without its separator), in display order.
    DeviceRowGeometry(const std::vector<int>& rowHeights, int separatorHeight);

    std::size_t count() const { return m_tops.empty() ? 0 : m_tops.size() - 1; }
    // Top of the row's block: its separator, or the row itself for the first.
    int blockTop(std::size_t index) const { return m_tops[index]; }
    // Top of the row itself, below its separator.
    int rowTop(std::size_t index) const;
    int rowHeight(std::size_t index) const { return m_tops[index + 1] - rowTop(index); }
    int separatorHeight() const { return m_separatorHeight; }
    // Of every row with its separator.
    int height() const { return m_tops.empty() ? 0 : m_tops.back(); }
    // The rows whose blocks meet [top, bottom): the first and one past the last (equal when none).
    std::pair<std::size_t, std::size_t> rowsBetween(int top, int bottom) const;

private:
    std::vector<int> m_tops; // block tops in order, then the total height
    int m_separatorHeight = 0;
};

} // namespace SdkManager
