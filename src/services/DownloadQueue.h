#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace SdkManager {

class Transfer;

// Downloads one at a time, in the order they were added, on one detached worker while there are any. Before
// each download the worker runs the license agreement check (which asks on the user-interface thread while
// the worker waits), so a changed agreement is always answered before a download starts, and no caller ever
// waits: adding is safe from any thread, under any lock. SDKs and devices each keep one queue.
class DownloadQueue {
public:
    using Job = std::function<void()>;

    // The check that runs before each job; by default the license agreement check.
    explicit DownloadQueue(std::function<void()> beforeEach = {});
    // Waits for the job that runs, so the worker never outlives the queue.
    ~DownloadQueue();
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // Appends a job and starts a worker unless one runs; returns at once. A job with a transfer keeps it
    // told of its place while it waits (1 for the next to start, 0 once it runs).
    void add(Job job, std::shared_ptr<Transfer> transfer = {});
    // Takes a job that has not started out of the queue; false when it runs already, or ran.
    bool withdraw(const std::shared_ptr<Transfer>& transfer);
    // True while a job is queued or running.
    bool isActive() const;

private:
    struct Entry {
        Job job;
        std::shared_ptr<Transfer> transfer;
    };

    // The worker: jobs until none is left.
    void run();
    // Under the lock: every waiting transfer learns its place.
    void renumber();

    std::function<void()> m_beforeEach;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<Entry> m_jobs;
    bool m_running = false;
};

} // namespace SdkManager
