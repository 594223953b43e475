#include "core/Clock.h"

#include <mutex>

namespace SdkManager {

namespace {
std::mutex g_mutex;
std::function<wxDateTime()> g_now;
} // namespace

wxDateTime Clock::now() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_now ? g_now() : wxDateTime::Now();
}

void Clock::setNowForTesting(std::function<wxDateTime()> now) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_now = std::move(now);
}

void Clock::reset() {
    setNowForTesting(nullptr);
}

} // namespace SdkManager
