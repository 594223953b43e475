#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace SdkManager {

// The one object of a class that the process shares (the settings, the managers), made on first use.
//
// Tests run many cases in one process and start each from nothing: startOver() makes the next get() build a
// new object. A replaced object is not destroyed before the process ends, because a worker of the case
// before may still hold it; everything is destroyed at exit, as a function-local static would be.
template <typename T> class Instance {
public:
    // `make` returns a new T; the class passes a lambda, so its constructor may stay private.
    template <typename Make> T& get(Make make) {
        if (T* object = m_current.load(std::memory_order_acquire))
            return *object;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_current.load(std::memory_order_relaxed)) {
            m_made.emplace_back(make());
            m_current.store(m_made.back().get(), std::memory_order_release);
        }
        return *m_current.load(std::memory_order_relaxed);
    }

    void startOver() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current.store(nullptr, std::memory_order_release);
    }

private:
    std::atomic<T*> m_current{nullptr};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_made; // oldest first
};

} // namespace SdkManager
