#pragma once

#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/image.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace SdkManager {

// A sequence of bitmaps played at a fixed pace, such as the processing spinner.
class Animation {
public:
    explicit Animation(int interval);

    // The bundle holds the same frame at larger sizes for high-resolution screens; without one the frame is
    // scaled up.
    void addFrame(std::shared_ptr<wxBitmap> frame, wxBitmapBundle bundle = wxBitmapBundle());

    // The frame as an image; an empty image for a frame whose file could not be loaded or an index out of
    // range.
    wxImage getFrame(std::size_t index) const;
    // The frame at every size there is, for a window to pick the one that suits its scale; empty like
    // getFrame when the frame is missing.
    wxBitmapBundle getFrameBundle(std::size_t index) const;
    // Every frame is shown for the same time, in milliseconds.
    int getInterval(std::size_t index) const;
    std::size_t getFrameCount() const;

private:
    std::vector<std::shared_ptr<wxBitmap>> m_frames;
    std::vector<wxBitmapBundle> m_bundles;
    int m_interval;
};

} // namespace SdkManager
