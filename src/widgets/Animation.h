#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace SdkManager {

// A sequence of bitmaps played at a fixed pace, such as the processing spinner.
class Animation {
public:
    explicit Animation(int interval);

    void addFrame(std::shared_ptr<wxBitmap> frame);

    // The frame as an image; an empty image for a frame whose file could not be loaded or an index out of
    // range.
    wxImage getFrame(std::size_t index) const;
    // The frame as it is stored, shared with the cache; a null bitmap where getFrame gives an empty image.
    wxBitmap getFrameBitmap(std::size_t index) const;
    // Every frame is shown for the same time, in milliseconds.
    int getInterval(std::size_t index) const;
    std::size_t getFrameCount() const;

private:
    std::vector<std::shared_ptr<wxBitmap>> m_frames;
    int m_interval;
};

} // namespace SdkManager
