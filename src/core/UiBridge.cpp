/*
 * Keeps one process-wide pointer to the registered bridge and falls back to one that does nothing,
 * so callers of get() need no null check.
 */
#include "core/UiBridge.h"

#include <atomic>

namespace SdkManager {

namespace {

class SilentBridge : public UiBridge {
public:
    void queueMessage(const wxString&, DialogKind) override {}
    // With nobody to ask, the agreement counts as refused.
    bool confirmAgreement(const wxString&) override { return false; }
    void setCanExit(bool) override {}
    void quit() override {}
};

std::atomic<UiBridge*> g_bridge{nullptr};

} // namespace

void UiBridge::install(UiBridge* bridge) {
    g_bridge.store(bridge);
}

UiBridge& UiBridge::get() {
    static SilentBridge silent;
    UiBridge* bridge = g_bridge.load();
    return bridge ? *bridge : silent;
}

} // namespace SdkManager
