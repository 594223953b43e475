/*
 * Keeps each frame as a bitmap and as a bundle in two parallel lists, which addFrame grows
 * together so that one index finds the same frame in both.
 */
#include "widgets/Animation.h"

#include <utility>

namespace SdkManager {

Animation::Animation(int interval) : m_interval(interval) {}

void Animation::addFrame(std::shared_ptr<wxBitmap> frame, wxBitmapBundle bundle) {
    // Must come before the moves below, which empty the pointer. A missing bitmap still takes its
    // index, with an empty bundle, so the frame count stays right.
    if (!bundle.IsOk() && frame && frame->IsOk())
        bundle = wxBitmapBundle(*frame);
    m_frames.push_back(std::move(frame));
    m_bundles.push_back(std::move(bundle));
}

wxImage Animation::getFrame(std::size_t index) const {
    // A missing icon file leaves an empty bitmap; converting it would trip the toolkit's checks.
    if (index >= m_frames.size() || !m_frames[index] || !m_frames[index]->IsOk())
        return wxImage();
    return m_frames[index]->ConvertToImage();
}

wxBitmapBundle Animation::getFrameBundle(std::size_t index) const {
    return index < m_bundles.size() ? m_bundles[index] : wxBitmapBundle();
}

int Animation::getInterval(std::size_t) const {
    return m_interval;
}

std::size_t Animation::getFrameCount() const {
    return m_frames.size();
}

} // namespace SdkManager
