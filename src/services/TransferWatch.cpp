/*
 * Merges change reports from any thread into single posted notices: changed() decides under the
 * mutex whether one is due, and deliver() clears the pending flag and runs the subscribed
 * listeners.
 */
#include "services/TransferWatch.h"

#include "core/UiThread.h"

#include <vector>

namespace SdkManager {

TransferWatch& TransferWatch::instance() {
    static TransferWatch watch([](std::function<void()> call) { UiThread::post(std::move(call)); },
                               defaultInterval);
    return watch;
}

TransferWatch::TransferWatch(Post post, std::chrono::milliseconds interval)
    : m_post(std::move(post)), m_interval(interval) {}

void TransferWatch::changed(bool urgent, Clock::time_point now) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending)
            return; // the notice on its way reads the newest state when it runs
        // With a 100 ms interval, a plain change 40 ms after the last notice is dropped, while an
        // urgent one is still posted.
        if (!urgent && m_posted && now - m_last < m_interval)
            return;
        m_pending = true;
        m_posted = true;
        m_last = now;
    }
    // Posted after the mutex is released: deliver() locks it too, so a post function that runs the
    // call at once would deadlock.
    m_post([this] { deliver(); });
}

void TransferWatch::deliver() {
    std::vector<int> handles;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before the listeners run, so a change made meanwhile can post again.
        m_pending = false;
        for (const auto& entry : m_listeners)
            handles.push_back(entry.first);
    }
    // A listener may close a window whose own listener comes later: each is looked up again before it runs.
    for (int handle : handles) {
        std::function<void()> listener;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_listeners.find(handle);
            if (found == m_listeners.end())
                continue;
            // The copy stays valid even if the listener unsubscribes itself while running.
            listener = found->second;
        }
        listener();
    }
}

int TransferWatch::subscribe(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int handle = m_nextHandle++;
    m_listeners[handle] = std::move(listener);
    return handle;
}

void TransferWatch::unsubscribe(int handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(handle);
}

} // namespace SdkManager
