#pragma once

#include <wx/string.h>

class wxTopLevelWindow;

namespace SdkManager::Utils {

// Queue a modal message box through the application's dialog queue; the caller never waits.
void showInfoDialog(const wxString& message);
void showErrorDialog(const wxString& message);

// Gives a top-level window the application icon.
void setWindowIcon(wxTopLevelWindow* window);

} // namespace SdkManager::Utils
