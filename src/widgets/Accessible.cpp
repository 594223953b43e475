#include "widgets/Accessible.h"

#include <wx/window.h>

// The toolkit has no portable way to name a control for the desktop's accessibility layer on GTK: the name
// is set on the widget's ATK object directly.
#include <gtk/gtk.h>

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
    if (AtkObject* accessible = accessibleOf(window))
        atk_object_set_name(accessible, name.utf8_str());
}

wxString name(wxWindow* window) {
    AtkObject* accessible = accessibleOf(window);
    const char* text = accessible ? atk_object_get_name(accessible) : nullptr;
    return text ? wxString::FromUTF8(text) : wxString();
}

} // namespace SdkManager::Accessible
