#include "widgets/Accessible.h"

#include <wx/window.h>

// The toolkit has no portable way to name a control for the desktop's accessibility layer on GTK: the name
// is set on the widget's ATK object directly.
#include <gtk/gtk-a11y.h>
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

using StateSetQuery = AtkStateSet* (*)(AtkObject*);

// The toolkit's own answer of each guarded kind of control, by its place in guardClosedControlStates.
StateSetQuery toolkitStates[4] = {};

template <int Kind> AtkStateSet* buttonStates(AtkObject* button) {
    // The toolkit's button, label and entry objects answer with no state set at all once their widget is
    // destroyed, while the accessibility bridge keeps objects a screen reader asked about for a few seconds
    // more (the controls of a window just closed) and asks for their states, printing a critical warning each
    // time. A destroyed widget is defunct, which is what the bridge needs to hear.
    AtkStateSet* states = toolkitStates[Kind] ? toolkitStates[Kind](button) : nullptr;
    if (states)
        return states;
    states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
}

template <int Kind> void guard(GType type) {
    // The class stays referenced for the life of the process, so the hook cannot be lost with it.
    auto* objectClass = ATK_OBJECT_CLASS(g_type_class_ref(type));
    if (objectClass->ref_state_set == buttonStates<Kind>)
        return;
    toolkitStates[Kind] = objectClass->ref_state_set;
    objectClass->ref_state_set = buttonStates<Kind>;
}

} // namespace

void guardClosedControlStates() {
    // Set before any control exists, parent kind first: the kinds that do not answer themselves (radio,
    // check, spin and others) inherit the guarded answer when they are first used. The other kinds of the
    // toolkit answer "defunct" by themselves.
    guard<0>(GTK_TYPE_BUTTON_ACCESSIBLE);
    guard<1>(GTK_TYPE_TOGGLE_BUTTON_ACCESSIBLE);
    guard<2>(GTK_TYPE_LABEL_ACCESSIBLE);
    guard<3>(GTK_TYPE_ENTRY_ACCESSIBLE);
}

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
