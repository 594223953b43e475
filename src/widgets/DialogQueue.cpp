/*
 * Moves steps from push to the user-interface thread: scheduleNext posts runNext, which takes one
 * step, runs it, then runs the waiting idle calls and schedules again. One mutex guards the flags
 * and both lists. It is released before a step or call runs, since these may call back into the
 * queue and the mutex is not recursive.
 */
#include "widgets/DialogQueue.h"

#include "core/UiThread.h"

namespace SdkManager {

DialogQueue& DialogQueue::instance() {
    static DialogQueue* queue = new DialogQueue;
    return *queue;
}

void DialogQueue::push(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return;
        m_steps.push_back(std::move(step));
    }
    scheduleNext();
}

void DialogQueue::whenIdle(std::function<void()> call) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_busy) {
            m_idleCalls.push_back(std::move(call));
            return;
        }
    }
    call();
}

void DialogQueue::suspend() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_suspended = true;
}

void DialogQueue::resume() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_suspended = false;
    }
    scheduleNext();
}

void DialogQueue::close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    // A step already running goes on, and its idle calls still follow; a run already posted finds
    // the list empty and returns.
    m_steps.clear();
}

bool DialogQueue::isBusy() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

void DialogQueue::scheduleNext() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One pending run is enough: it takes one step, and the end of that step schedules the next.
        if (m_scheduled || m_busy || m_suspended || m_steps.empty())
            return;
        m_scheduled = true;
    }
    UiThread::post([this] { runNext(); });
}

void DialogQueue::runNext() {
    std::function<void()> step;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before the early return: if it stayed set after a run that met a suspended
        // queue, resume could not post another.
        m_scheduled = false;
        if (m_busy || m_suspended || m_steps.empty())
            return;
        step = std::move(m_steps.front());
        m_steps.pop_front();
        m_busy = true;
    }
    step();
    std::deque<std::function<void()>> idleCalls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
        idleCalls.swap(m_idleCalls);
    }
    for (auto& call : idleCalls)
        call();
    scheduleNext();
}

} // namespace SdkManager
