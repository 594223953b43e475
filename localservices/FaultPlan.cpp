/*
 * Holds the faults and delays that requests are checked against. Fault rules are used up in the
 * order they were added, while latencies stay until replaced or cleared. One mutex guards both
 * lists, and both use the same pattern test.
 */
#include "FaultPlan.h"

#include <algorithm>

namespace SdkManager::LocalServices {

bool FaultPlan::matches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '*')
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == path;
}

void FaultPlan::add(const std::string& pattern, const Action& action, int count) {
    // A stored count of zero would act like a negative one, because take() counts down only
    // positive values.
    if (count == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.push_back({pattern, action, count});
}

std::optional<FaultPlan::Action> FaultPlan::take(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (!matches(it->pattern, path))
            continue;
        // Copied first, because erasing the rule invalidates the iterator.
        Action action = it->action;
        if (it->remaining > 0 && --it->remaining == 0)
            m_rules.erase(it);
        return action;
    }
    return std::nullopt;
}

void FaultPlan::setLatency(const std::string& pattern, int milliseconds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removing the old entry first keeps one latency per pattern; zero or less just removes it.
    m_latencies.erase(std::remove_if(m_latencies.begin(), m_latencies.end(),
                                     [&](const Latency& latency) { return latency.pattern == pattern; }),
                      m_latencies.end());
    if (milliseconds > 0)
        m_latencies.push_back({pattern, milliseconds});
}

int FaultPlan::latencyFor(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int total = 0;
    for (const Latency& latency : m_latencies) {
        if (matches(latency.pattern, path))
            total = std::max(total, latency.milliseconds);
    }
    return total;
}

void FaultPlan::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
    m_latencies.clear();
}

} // namespace SdkManager::LocalServices
