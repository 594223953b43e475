#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace SdkManager {

// Tells the windows that some transfer changed, on the user-interface thread, without flooding it: byte
// counts arrive many times a second from the transfer threads, but the listeners run at most once per
// interval, and never while an earlier call is still waiting to run. A change of phase or place goes out
// at once (still never twice in the queue). The listeners read the transfers' snapshots themselves, so a
// skipped notice loses nothing.
class TransferWatch {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Clock = std::chrono::steady_clock;

    // The program's watch posts through the user-interface thread's one path.
    static TransferWatch& instance();
    // Tests give their own way to run the notice.
    TransferWatch(Post post, std::chrono::milliseconds interval);

    // From any thread.
    void changed(bool urgent, Clock::time_point now = Clock::now());

    // On the user-interface thread; the handle takes the listener off again.
    int subscribe(std::function<void()> listener);
    void unsubscribe(int handle);

    static constexpr std::chrono::milliseconds defaultInterval{100};

private:
    void deliver();

    Post m_post;
    std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    bool m_pending = false;
    bool m_posted = false;
    Clock::time_point m_last;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextHandle = 1;
};

} // namespace SdkManager
