#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace SdkManager {

// Downloads one at a time, in the order they were added, on one detached worker while there are any. Before
// each download the worker runs the license agreement check (which asks on the user-interface thread while
// the worker waits), so a changed agreement is always answered before a download starts, and no caller ever
// waits: adding is safe from any thread, under any lock. SDKs and devices each keep one queue.
class DownloadQueue {
public:
    using Job = std::function<void()>;

    // The check that runs before each job; by default the license agreement check.
    explicit DownloadQueue(std::function<void()> beforeEach = {});

    // Appends a job and starts a worker unless one runs; returns at once.
    void add(Job job);
    // True while a job is queued or running.
    bool isActive() const;

private:
    // The worker: jobs until none is left.
    void run();

    std::function<void()> m_beforeEach;
    mutable std::mutex m_mutex;
    std::deque<Job> m_jobs;
    bool m_running = false;
};

} // namespace SdkManager
