#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace SdkManager::LocalServices {

// Faults the tests ask for: a status for the next requests to a path, a dropped connection, a truncated
// body, a body that never ends, a body that drips at a few bytes per second, a redirect, and latency. A path
// pattern is a decoded request path without its query ("/production/api/ lmr-product-onboarding/devices"); a
// pattern ending in "*" matches every path that starts with the rest, so "*" alone matches everything.
class FaultPlan {
public:
    enum class Kind { Status, Drop, Truncate, Endless, Drip, Redirect };
    struct Action {
        Kind kind = Kind::Status;
        int status = 0;         // Status: the answer's status
        int bytesPerSecond = 0; // Drip: the pace of the body
        std::string location;   // Redirect: where to
    };

    // count < 0: until cleared.
    void add(const std::string& pattern, const Action& action, int count);
    // The first rule that matches and still has requests left, counted down by one.
    std::optional<Action> take(const std::string& path);

    void setLatency(const std::string& pattern, int milliseconds);
    int latencyFor(const std::string& path) const;

    void clear();

    static bool matches(const std::string& pattern, const std::string& path);

private:
    struct Rule {
        std::string pattern;
        Action action;
        int remaining;
    };
    struct Latency {
        std::string pattern;
        int milliseconds;
    };

    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
    std::vector<Latency> m_latencies;
};

} // namespace SdkManager::LocalServices
