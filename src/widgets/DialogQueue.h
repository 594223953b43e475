#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace SdkManager {

// Every message box of the program waits its turn here: steps (usually one modal dialog each) run one at a
// time on the user-interface thread, in the order they were pushed, so no box ever opens on top of another.
// A step that opens a modal dialog runs a nested event loop; the queue starts the next step only once it has
// returned.
class DialogQueue {
public:
    // The program's queue (never destroyed: steps may still be pushed while the program ends).
    static DialogQueue& instance();

    // Appends a step; callable from any thread, never waits.
    void push(std::function<void()> step);
    // Runs the call as soon as no step is running (right away when none is), before the next step starts.
    // User-interface thread only.
    void whenIdle(std::function<void()> call);
    // While suspended no step starts: a step that hands work to a worker (the self-update download) keeps
    // the boxes that follow waiting until the worker's result is in. User-interface thread only.
    void suspend();
    void resume();
    // Drops the waiting steps and refuses new ones: the program is ending.
    void close();
    // True while a step runs.
    bool isBusy() const;

private:
    DialogQueue() = default;
    void runNext();
    void scheduleNext();

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_steps;
    std::deque<std::function<void()>> m_idleCalls;
    bool m_busy = false;
    bool m_scheduled = false;
    bool m_suspended = false;
    bool m_closed = false;
};

} // namespace SdkManager
