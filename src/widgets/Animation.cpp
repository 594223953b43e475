#include "widgets/Animation.h"

#include <utility>

namespace SdkManager {

Animation::Animation(int interval) : m_interval(interval) {}

void Animation::addFrame(std::shared_ptr<wxBitmap> frame) {
    m_frames.push_back(std::move(frame));
}

wxImage Animation::getFrame(std::size_t index) const {
    // A missing icon file leaves an empty bitmap; converting it would trip the toolkit's checks.
    if (index >= m_frames.size() || !m_frames[index] || !m_frames[index]->IsOk())
        return wxImage();
    return m_frames[index]->ConvertToImage();
}

wxBitmap Animation::getFrameBitmap(std::size_t index) const {
    if (index >= m_frames.size() || !m_frames[index] || !m_frames[index]->IsOk())
        return wxNullBitmap;
    return *m_frames[index];
}

int Animation::getInterval(std::size_t) const {
    return m_interval;
}

std::size_t Animation::getFrameCount() const {
    return m_frames.size();
}

} // namespace SdkManager
