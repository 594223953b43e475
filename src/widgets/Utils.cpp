#include "widgets/Utils.h"

#include "core/UiBridge.h"

#include <wx/icon.h>
#include <wx/toplevel.h>

// The window icon lives in the program so that windows have it even when the installed resources are missing.
#include "widgets/AppIcon.xpm"

namespace SdkManager::Utils {

void showInfoDialog(const wxString& message) {
    UiBridge::get().queueMessage(message, UiBridge::DialogKind::Info);
}

void showErrorDialog(const wxString& message) {
    UiBridge::get().queueMessage(message, UiBridge::DialogKind::Error);
}

void setWindowIcon(wxTopLevelWindow* window) {
    if (window)
        window->SetIcon(wxIcon(lumora_icon_xpm));
}

} // namespace SdkManager::Utils
