#include "core/UiThread.h"

#include <wx/app.h>
#include <wx/thread.h>

namespace SdkManager::UiThread {

void post(std::function<void()> call) {
    // The toolkit queues the call on the application object under its own lock: safe from any thread.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->CallAfter(std::move(call));
}

bool isCurrent() {
    return wxIsMainThread();
}

} // namespace SdkManager::UiThread
