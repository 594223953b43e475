/*
 * Runs queued jobs in order on a detached thread that add() starts and that ends when the queue is
 * empty. m_mutex guards both the jobs and m_running, so a new job is either seen by the current
 * worker or starts another.
 */
#include "services/DownloadQueue.h"

#include "services/AgreementManager.h"
#include "services/Transfer.h"

#include <thread>

namespace SdkManager {

DownloadQueue::DownloadQueue(std::function<void()> beforeEach) : m_beforeEach(std::move(beforeEach)) {
    if (!m_beforeEach)
        m_beforeEach = [] { AgreementManager::instance().checkAgreement(); };
}

DownloadQueue::~DownloadQueue() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waiting jobs are dropped without running; only the current one is waited for.
    m_jobs.clear();
    m_idle.wait(lock, [this] { return !m_running; });
}

void DownloadQueue::add(Job job, std::shared_ptr<Transfer> transfer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(Entry{std::move(job), std::move(transfer)});
        renumber();
        if (m_running)
            return;
        // Set before the thread exists, so a second add() cannot start another worker.
        m_running = true;
    }
    std::thread([this] { run(); }).detach();
}

bool DownloadQueue::withdraw(const std::shared_ptr<Transfer>& transfer) {
    // Jobs without a transfer hold null, so a null argument would match one of them.
    if (!transfer)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto entry = m_jobs.begin(); entry != m_jobs.end(); ++entry) {
        if (entry->transfer == transfer) {
            m_jobs.erase(entry);
            renumber();
            return true;
        }
    }
    return false;
}

bool DownloadQueue::isActive() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running || !m_jobs.empty();
}

void DownloadQueue::renumber() {
    // Jobs without a transfer still take a place: if the second of three has none, the others get
    // 1 and 3.
    int place = 1;
    for (const Entry& entry : m_jobs) {
        if (entry.transfer)
            entry.transfer->setPlace(place);
        ++place;
    }
}

void DownloadQueue::run() {
    for (;;) {
        Entry entry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_jobs.empty()) {
                m_running = false;
                m_idle.notify_all();
                return;
            }
            entry = std::move(m_jobs.front());
            m_jobs.pop_front();
            if (entry.transfer)
                entry.transfer->setPlace(0);
            renumber();
        }
        // The download goes ahead whatever the answer: a refusal ends the program.
        m_beforeEach();
        entry.job();
    }
}

} // namespace SdkManager
