#pragma once

#include <wx/string.h>

class wxTopLevelWindow;

namespace SdkManager::Utils {

// Queue a modal message box through the application's dialog queue; the caller never waits.
void showInfoDialog(const wxString& message);
void showErrorDialog(const wxString& message);

// Gives a top-level window the application icon.
void setWindowIcon(wxTopLevelWindow* window);

// Has the toolkit read its settings and theme now, which it otherwise does when the first window is made
// (a good part of a start): a caller with a wait of its own on a worker overlaps the two.
void loadToolkitTheme();

} // namespace SdkManager::Utils
