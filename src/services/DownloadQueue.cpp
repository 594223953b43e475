#include "services/DownloadQueue.h"

#include "services/AgreementManager.h"

#include <thread>

namespace SdkManager {

DownloadQueue::DownloadQueue(std::function<void()> beforeEach) : m_beforeEach(std::move(beforeEach)) {
    if (!m_beforeEach)
        m_beforeEach = [] { AgreementManager::instance().checkAgreement(); };
}

void DownloadQueue::add(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_running)
            return;
        m_running = true;
    }
    std::thread([this] { run(); }).detach();
}

bool DownloadQueue::isActive() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running || !m_jobs.empty();
}

void DownloadQueue::run() {
    for (;;) {
        Job job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_jobs.empty()) {
                m_running = false;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The download goes ahead whatever the answer: a refusal ends the program.
        m_beforeEach();
        job();
    }
}

} // namespace SdkManager
