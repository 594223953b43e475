#include "widgets/Gif.h"

#include "widgets/IconCache.h"

namespace SdkManager {

namespace {

wxBitmap toBitmap(const wxImage& image) {
    return image.IsOk() ? wxBitmap(image, wxBITMAP_SCREEN_DEPTH, 1.0) : wxBitmap();
}

} // namespace

Gif::Gif(wxWindow* parent, int animationNumber, wxWindowID id) : m_animation(getAnimation(animationNumber)) {
    // The first frame as stored: a row of buttons is built without converting an image per button.
    Create(parent, id, m_animation->getFrameBitmap(0), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
           wxDefaultValidator, "button");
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
    showBitmap(m_staticBitmap ? *m_staticBitmap : m_animation->getFrameBitmap(0));
}

void Gif::setStaticBitmap(IconId id) {
    m_staticBitmap = getIcon(id);
    if (!m_running)
        showBitmap(*m_staticBitmap);
}

void Gif::onTimer(wxTimerEvent&) {
    const int count = static_cast<int>(m_animation->getFrameCount());
    if (++m_frame >= count)
        m_frame = 0;
    showBitmap(toBitmap(m_animation->getFrame(m_frame)));
    m_timer.StartOnce(m_animation->getInterval(m_frame));
}

void Gif::showBitmap(const wxBitmap& bitmap) {
    // Clearing first makes the toolkit redraw even when the new bitmap is the one already shown.
    SetBitmap(wxNullBitmap, wxLEFT);
    SetBitmap(bitmap, wxLEFT);
}

} // namespace SdkManager
