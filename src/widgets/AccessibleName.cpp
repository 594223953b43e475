/*
 * Both functions reach the ATK object through the window's GTK widget; without a window or a
 * widget, setting does nothing and reading gives an empty string.
 */
#include "widgets/AccessibleName.h"

#include <wx/window.h>

#include <gtk/gtk.h>

#include <cstring>

namespace SdkManager {

namespace {

AtkObject* accessibleOf(wxWindow* window) {
    GtkWidget* widget = window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

} // namespace

void setAccessibleName(wxWindow* window, const wxString& name) {
    AtkObject* accessible = accessibleOf(window);
    if (!accessible)
        return;
    // Keeps the UTF-8 text at hand for both the comparison and the setter below.
    const wxScopedCharBuffer text = name.utf8_str();
    const char* current = atk_object_get_name(accessible);
    // Rows are redrawn on every event for their device: only a changed name is announced.
    if (!current || std::strcmp(current, text.data()) != 0)
        atk_object_set_name(accessible, text.data());
}

wxString accessibleName(wxWindow* window) {
    AtkObject* accessible = accessibleOf(window);
    const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
    // ATK names are UTF-8, so they are decoded as such, whatever the locale.
    return name ? wxString::FromUTF8(name) : wxString();
}

} // namespace SdkManager
