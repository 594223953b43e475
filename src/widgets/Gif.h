#pragma once

#include "widgets/Animation.h"
#include "widgets/IconId.h"
#include "widgets/QuietToolTip.h"

#include <wx/bmpbuttn.h>
#include <wx/timer.h>

#include <memory>

namespace SdkManager {

// A borderless bitmap button that shows a fixed icon or plays an animation (the processing spinner). Its
// tooltip follows what it does (Download, Delete, Processing) without the toolkit looking for the pointer.
class Gif : public QuietToolTip<wxBitmapButton> {
public:
    Gif(wxWindow* parent, int animationNumber, wxWindowID id = wxID_ANY);
    // Shows the static icon from the start. A size given saves asking the toolkit for the button's size.
    Gif(wxWindow* parent, int animationNumber, IconId staticIcon, const wxSize& size = wxDefaultSize);
    ~Gif() override;

    // Plays the animation from its first frame; the next frame appears one interval later.
    void start();
    // Ends the animation and shows the static bitmap.
    void stop();
    // The icon shown when not animating; while the animation runs it waits for the next stop.
    void setStaticBitmap(IconId id);

    bool isRunning() const { return m_running; }
    int currentFrame() const { return m_frame; }

private:
    void onTimer(wxTimerEvent& event);
    void showBitmap(const wxBitmapBundle& bitmap);

    int m_frame = 0;
    bool m_running = false;
    wxTimer m_timer;
    std::shared_ptr<Animation> m_animation;
    std::shared_ptr<wxBitmap> m_staticBitmap;
    IconId m_staticId{};
    // The static icon at every installed size.
    wxBitmapBundle m_staticBundle;
};

} // namespace SdkManager
