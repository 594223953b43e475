#include "widgets/Accessible.h"

#include <wx/window.h>

// The toolkit has no portable way to name a control for the desktop's accessibility layer on GTK: the name
// is set on the widget's ATK object directly.
#include <gtk/gtk.h>

#include <cstring>

namespace SdkManager::Accessible {

namespace {

AtkObject* accessibleOf(wxWindow* window) {
    if (!window)
        return nullptr;
    GtkWidget* widget = window->GetHandle();
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

} // namespace

void setName(wxWindow* window, const wxString& name) {
    AtkObject* accessible = accessibleOf(window);
    if (!accessible)
        return;
    const wxScopedCharBuffer text = name.utf8_str();
    const char* current = atk_object_get_name(accessible);
    // Rows are redrawn on every event for their item: only a changed name is announced.
    if (!current || std::strcmp(current, text.data()) != 0)
        atk_object_set_name(accessible, text.data());
}

wxString name(wxWindow* window) {
    AtkObject* accessible = accessibleOf(window);
    const char* text = accessible ? atk_object_get_name(accessible) : nullptr;
    return text ? wxString::FromUTF8(text) : wxString();
}

} // namespace SdkManager::Accessible
