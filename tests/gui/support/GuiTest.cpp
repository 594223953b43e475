/*
 * Keeps the GUI alive while a test waits on its own thread: pumpOnce handles what has queued up,
 * and waitFor and pumpEvents repeat it with 10 ms pauses until a condition or a time is reached.
 * The time is measured with the steady clock, so changes to the system time do not matter.
 * Deferred work such as window deletion moves on only during these calls.
 */
#include "gui/support/GuiTest.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <thread>

namespace SdkManager::Testing {

namespace {

// A test may run without an active event loop; then only the application's pending events and the
// yield remain.
void pumpOnce() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop) {
        while (loop->Pending())
            loop->Dispatch();
    }
    if (wxTheApp)
        wxTheApp->ProcessPendingEvents();
    wxYieldIfNeeded();
}

} // namespace

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        // The predicate gets one last chance, as it may have come true during the final pause.
        if (std::chrono::steady_clock::now() > deadline)
            return predicate();
        pumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void pumpEvents(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        pumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<wxWindow*> shownTopLevelWindows(const wxString& name) {
    std::vector<wxWindow*> windows;
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->IsShown() && (name.empty() || window->GetName() == name))
            windows.push_back(window);
    }
    return windows;
}

} // namespace SdkManager::Testing
