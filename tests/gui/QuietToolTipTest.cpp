// Tooltips given through the toolkit's tooltip query: the control, the query and a screen reader all see
// the current text, however often it changes.
#include "widgets/QuietToolTip.h"
#include "gui/support/GuiTest.h"

#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/statbmp.h>

#include <gtk/gtk.h>

#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// What the toolkit would learn when the pointer rests on the control: whether it has a tooltip to show.
bool answersQuery(wxWindow* window) {
    GtkWidget* widget = window->GetConnectWidget();
    auto* tooltip = static_cast<GtkTooltip*>(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean shown = FALSE;
    g_signal_emit_by_name(widget, "query-tooltip", 1, 1, FALSE, tooltip, &shown);
    g_object_unref(tooltip);
    return shown;
}

std::string description(wxWindow* window) {
    const char* text = atk_object_get_description(gtk_widget_get_accessible(window->GetConnectWidget()));
    return text ? text : "";
}

} // namespace

TEST(QuietToolTip, TheControlTheQueryAndTheScreenReaderFollowEveryChange) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tips");
    wxBitmap bitmap(16, 16);
    wxWindow* controls[] = {new QuietToolTip<wxBitmapButton>(frame, wxID_ANY, bitmap),
                            new QuietToolTip<wxStaticBitmap>(frame, wxID_ANY, bitmap)};
    frame->Show();
    for (wxWindow* control : controls) {
        EXPECT_FALSE(answersQuery(control));
        for (const char* tip : {"Expand", "Collapse", "Expand"}) {
            SCOPED_TRACE(tip);
            control->SetToolTip(tip);
            EXPECT_EQ(control->GetToolTipText(), tip);
            EXPECT_TRUE(gtk_widget_get_has_tooltip(control->GetConnectWidget()));
            EXPECT_TRUE(answersQuery(control));
            EXPECT_EQ(description(control), tip);
        }
        control->UnsetToolTip();
        EXPECT_FALSE(gtk_widget_get_has_tooltip(control->GetConnectWidget()));
        EXPECT_FALSE(answersQuery(control));
        EXPECT_EQ(description(control), "");
    }
    // Destroyed controls stop answering; nothing is left to answer from.
    controls[0]->Destroy();
    frame->Destroy();
    pumpEvents(std::chrono::milliseconds(20));
}
