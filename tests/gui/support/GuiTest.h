#pragma once

#include <wx/window.h>

#include <chrono>
#include <functional>

namespace SdkManager::Testing {

// Pumps the event loop until the predicate holds or the timeout passes; returns the predicate's last value.
bool waitFor(const std::function<bool()>& predicate,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Pumps pending events for a while (lets timers and queued events run).
void pumpEvents(std::chrono::milliseconds duration);

// The shown top-level windows whose name is given (e.g. "dialog", "frame").
std::vector<wxWindow*> shownTopLevelWindows(const wxString& name = wxString());

} // namespace SdkManager::Testing
