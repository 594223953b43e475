/*
 * Turns events queued by other threads into a record that a test can query. deliver() runs the
 * pending handlers on the thread that waits; each handler stores a clone under m_mutex, and
 * count() and order() read that store under the same lock. Nothing is recorded until the test
 * waits or settles.
 */
#include "support/EventCollector.h"

#include <wx/app.h>
#include <wx/init.h>

#include <thread>

namespace SdkManager::Testing {

EventCollector::EventCollector() {
    m_app = wxAppConsole::GetInstance();
    if (!m_app) {
        wxApp::SetInstance(new wxAppConsole);
        wxInitialize();
        m_app = wxAppConsole::GetInstance();
        m_ownsApp = true;
    }
}

EventCollector::~EventCollector() {
    // Must come before wxUninitialize, which destroys the application object these calls use.
    for (const auto& unbind : m_unbinds)
        unbind();
    if (m_ownsApp)
        wxUninitialize();
}

std::size_t EventCollector::count(wxEventType type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (const auto& event : m_events)
        n += event->GetEventType() == type ? 1 : 0;
    return n;
}

std::vector<wxEventType> EventCollector::order() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<wxEventType> types;
    for (const auto& event : m_events)
        types.push_back(event->GetEventType());
    return types;
}

bool EventCollector::waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        deliver();
        // Runs without m_mutex held, since predicates such as the one in waitForCount lock it
        // through count().
        if (predicate())
            return true;
        // Checked after the predicate, so even a zero timeout delivers and tests once.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool EventCollector::waitForCount(wxEventType type, std::size_t n, std::chrono::milliseconds timeout) {
    return waitFor([&] { return count(type) >= n; }, timeout);
}

void EventCollector::settle(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        deliver();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    deliver();
}

void EventCollector::record(const wxEvent& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The dispatched event does not outlive its handling, so a clone is kept.
    m_events.emplace_back(event.Clone());
}

void EventCollector::deliver() {
    m_app->ProcessPendingEvents();
}

} // namespace SdkManager::Testing
