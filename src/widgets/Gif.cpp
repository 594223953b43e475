#include "widgets/Gif.h"

#include "widgets/IconCache.h"

namespace SdkManager {

Gif::Gif(wxWindow* parent, int animationNumber, wxWindowID id) : m_animation(getAnimation(animationNumber)) {
    Create(parent, id, m_animation->getFrameBundle(0), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
           wxDefaultValidator, "button");
    m_timer.Bind(wxEVT_TIMER, &Gif::onTimer, this);
}

Gif::Gif(wxWindow* parent, int animationNumber, IconId staticIcon, const wxSize& size)
    : m_animation(getAnimation(animationNumber)), m_staticBitmap(getIcon(staticIcon)), m_staticId(staticIcon),
      m_staticBundle(getIconBundle(staticIcon)) {
    Create(parent, wxID_ANY, m_staticBundle, wxDefaultPosition, size, wxBORDER_NONE, wxDefaultValidator,
           "button");
    m_timer.Bind(wxEVT_TIMER, &Gif::onTimer, this);
}

Gif::~Gif() {
    m_timer.Unbind(wxEVT_TIMER, &Gif::onTimer, this);
    if (m_timer.IsRunning())
        m_timer.Stop();
}

void Gif::start() {
    m_frame = 0;
    m_running = true;
    m_timer.StartOnce(m_animation->getInterval(m_frame));
}

void Gif::stop() {
    m_running = false;
    if (m_timer.IsRunning())
        m_timer.Stop();
    // Until a static bitmap is set the button rests on the animation's first frame, as when it was created.
    showBitmap(m_staticBitmap ? m_staticBundle : m_animation->getFrameBundle(0));
}

void Gif::setStaticBitmap(IconId id) {
    // Not running, the button already shows its static icon: setting it again would only redraw it.
    if (m_staticBitmap && id == m_staticId && !m_running)
        return;
    m_staticId = id;
    m_staticBitmap = getIcon(id);
    m_staticBundle = getIconBundle(id);
    if (!m_running)
        showBitmap(m_staticBundle);
}

void Gif::onTimer(wxTimerEvent&) {
    const int count = static_cast<int>(m_animation->getFrameCount());
    if (++m_frame >= count)
        m_frame = 0;
    showBitmap(m_animation->getFrameBundle(m_frame));
    m_timer.StartOnce(m_animation->getInterval(m_frame));
}

void Gif::showBitmap(const wxBitmapBundle& bitmap) {
    // Clearing first makes the toolkit redraw even when the new bitmap is the one already shown.
    SetBitmap(wxBitmapBundle(), wxLEFT);
    SetBitmap(bitmap, wxLEFT);
}

} // namespace SdkManager
