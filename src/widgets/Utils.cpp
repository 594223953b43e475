#include "widgets/Utils.h"

#include "core/UiBridge.h"

#include <wx/icon.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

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

void loadToolkitTheme() {
    gtk_settings_get_default();
}

} // namespace SdkManager::Utils
