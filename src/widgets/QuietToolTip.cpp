#include "widgets/QuietToolTip.h"

#include <wx/window.h>

// The toolkit's tooltip query and accessibility objects are reached directly: wx offers neither.
#include <gtk/gtk.h>

namespace SdkManager::QuietToolTips {

namespace {

gboolean answerQuery(GtkWidget*, gint, gint, gboolean, GtkTooltip* tooltip, gpointer data) {
    const std::string& tip = *static_cast<const std::string*>(data);
    if (tip.empty())
        return FALSE;
    gtk_tooltip_set_text(tooltip, tip.c_str());
    return TRUE;
}

} // namespace

void apply(wxWindow* window, std::string& storage, const char* tip) {
    GtkWidget* widget = window->GetConnectWidget();
    if (!widget)
        return;
    const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA);
    if (!g_signal_handler_find(widget, match, 0, 0, nullptr, reinterpret_cast<gpointer>(answerQuery),
                               &storage))
        g_signal_connect(widget, "query-tooltip", G_CALLBACK(answerQuery), &storage);
    storage = tip ? tip : "";
    // Only the flag: the text comes from the query, so the toolkit has nothing to look up now.
    gtk_widget_set_has_tooltip(widget, !storage.empty());
    // The toolkit describes a control by its tooltip text, which it no longer holds.
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_set_description(accessible, storage.c_str());
}

void detach(wxWindow* window, std::string& storage) {
    if (GtkWidget* widget = window->GetConnectWidget())
        g_signal_handlers_disconnect_by_data(widget, &storage);
}

} // namespace SdkManager::QuietToolTips
