// The one function the web pages module exports (see WebPages.h).
#include "core/VersionNumber.h"
#include "ui/account/LicenseDialog.h"
#include "ui/account/LoginWindow.h"
#include "ui/account/WebPages.h"

namespace {

void showLoginWindow(wxWindow* parent) {
    using SdkManager::LoginWindow;
    wxWindow* open = wxWindow::FindWindowById(LoginWindow::WindowId, parent);
    // A destroyed frame can still be found until idle time deletes it, so one already closing is
    // passed over and a new window opens.
    if (open && !open->IsBeingDeleted()) {
        open->Raise();
        open->SetFocus();
        return;
    }
    (new LoginWindow(parent))->Show();
}

const SdkManager::WebPages::Entries g_entries{SdkManager::AppVersionText, showLoginWindow,
                                              SdkManager::LicenseDialog::ask};

} // namespace

// Takes its C linkage from the declaration in WebPages.h; without it the name would be mangled and
// the dlsym lookup would fail.
const SdkManager::WebPages::Entries* sdkmanager_web_pages() {
    return &g_entries;
}
