#include "core/Clock.h"

#include <mutex>

namespace SdkManager {

namespace {
std::mutex g_mutex;
std::function<wxDateTime()> g_now;
} // namespace

wxDateTime Clock::now() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // UNow, not Now: the ten-minute agreement rule counts milliseconds, and Now keeps whole seconds only.
    return g_now ? g_now() : wxDateTime::UNow();
}

void Clock::setNowForTesting(std::function<wxDateTime()> now) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_now = std::move(now);
}

void Clock::reset() {
    setNowForTesting(nullptr);
}

} // namespace SdkManager
