#pragma once

#include <wx/window.h>

#include <chrono>
#include <functional>
#include <vector>

namespace SdkManager::Testing {

// Pumps the event loop until the predicate holds or the timeout passes; returns the predicate's last value.
bool waitFor(const std::function<bool()>& predicate,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Pumps pending events for a while (lets timers and queued events run).
void pumpEvents(std::chrono::milliseconds duration);

// The shown top-level windows whose name is given (e.g. "dialog", "frame").
std::vector<wxWindow*> shownTopLevelWindows(const wxString& name = wxString());

// Every window of type T below the root, depth first.
template <typename T> std::vector<T*> windowsOf(wxWindow* root) {
    std::vector<T*> found;
    for (wxWindow* child : root->GetChildren()) {
        if (auto* window = dynamic_cast<T*>(child))
            found.push_back(window);
        for (T* below : windowsOf<T>(child))
            found.push_back(below);
    }
    return found;
}

} // namespace SdkManager::Testing
