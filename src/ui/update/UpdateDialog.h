#pragma once

#include "core/ErrorCode.h"

#include <wx/frame.h>

#include <chrono>
#include <functional>
#include <memory>

namespace SdkManager {

class Updater;

// The small window shown instead of the usual ones while a staged build is installed at start-up. It cannot
// be closed; it ends with a restart into the new build, or with the failure message and an ordinary start.
class UpdateDialog : public wxFrame {
public:
    // What the window works with: the application gives its own installation, relaunch and ordinary start;
    // without an opener the desktop's browser shows the manual update page.
    struct Environment {
        std::function<std::unique_ptr<Updater>()> makeUpdater;
        std::chrono::milliseconds startDelay{5000};
        std::function<void()> relaunch;
        std::function<void()> startNormally;
        std::function<void(const wxString& url)> openBrowser;
    };
    UpdateDialog(wxWindow* parent, Environment environment);

    // Installs the staged build on a detached worker; returns at once.
    void update();
    // Back on the user-interface thread with the installation's result.
    void onUpdateFinished(const ErrorCode& result);

    // The "Update Error" message, which offers the manual update page (in the desktop's browser unless
    // another opener is given); returns once it is closed.
    static void showUpdateError(const ErrorCode& result,
                                const std::function<void(const wxString& url)>& openBrowser = {});

private:
    Environment m_environment;
};

} // namespace SdkManager
