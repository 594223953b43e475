#include "app/Utils.h"

#include "core/UiBridge.h"

#include <wx/toplevel.h>

namespace SdkManager::Utils {

void showInfoDialog(const wxString& message) { UiBridge::get().queueMessage(message, UiBridge::DialogKind::Info); }

void showErrorDialog(const wxString& message) { UiBridge::get().queueMessage(message, UiBridge::DialogKind::Error); }

void setWindowIcon(wxTopLevelWindow* window) {
    // The application icon is installed with the resources; the window keeps the toolkit's default without it.
    (void)window;
}

} // namespace SdkManager::Utils
