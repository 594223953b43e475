#pragma once

#include <wx/app.h>
#include <wx/event.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace SdkManager::Testing {

// Receives the events that workers queue to the application object, in a unit test with no display: it
// installs a console application object (unless one exists), records every event of the types it listens
// to, and delivers them when the test waits. One per test.
class EventCollector {
public:
    EventCollector();
    ~EventCollector();
    EventCollector(const EventCollector&) = delete;
    EventCollector& operator=(const EventCollector&) = delete;

    template <typename E> void listen(const wxEventTypeTag<E>& type) {
        // Bound through a member function so that it can be unbound again: the application object outlives
        // the collector in a test with a display, and must not call into a destroyed one.
        m_app->Bind(type, &EventCollector::onEvent<E>, this);
        m_unbinds.push_back([this, type] { m_app->Unbind(type, &EventCollector::onEvent<E>, this); });
    }

    // Copies of the delivered events of that type, in delivery order.
    template <typename E> std::vector<E> received(const wxEventTypeTag<E>& type) const {
        std::vector<E> events;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& event : m_events) {
            if (event->GetEventType() == type)
                events.push_back(static_cast<const E&>(*event));
        }
        return events;
    }
    std::size_t count(wxEventType type) const;
    // Every delivered event type, in delivery order.
    std::vector<wxEventType> order() const;

    // Delivers queued events until the predicate holds or the timeout passes; the predicate's last value.
    bool waitFor(const std::function<bool()>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Waits until that many events of the type have been delivered.
    bool waitForCount(wxEventType type, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Delivers what is queued for a while, to show that nothing more arrives.
    void settle(std::chrono::milliseconds duration);

private:
    template <typename E> void onEvent(E& event) {
        record(event);
        // Skipped on, so the program's own handlers still see the event.
        event.Skip();
    }
    void record(const wxEvent& event);
    void deliver();

    wxAppConsole* m_app = nullptr;
    bool m_ownsApp = false;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<wxEvent>> m_events;
    std::vector<std::function<void()>> m_unbinds;
};

} // namespace SdkManager::Testing
