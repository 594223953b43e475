// The accessibility layer's view of our controls: the controls of a closed window still answer when a screen
// reader asks about them a moment later (the toolkit alone answers nothing and prints a critical warning).
#include "widgets/Accessible.h"
#include "gui/support/GuiTest.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <gtk/gtk.h>

#include <functional>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

namespace {

struct ControlCase {
    const char* kind;
    std::function<wxWindow*(wxWindow*)> create;
};

const ControlCase kControls[] = {
    {"push button", [](wxWindow* parent) { return new wxButton(parent, wxID_ANY, "OK"); }},
    {"toggle button", [](wxWindow* parent) { return new wxToggleButton(parent, wxID_ANY, "Toggle"); }},
    {"radio button",
     [](wxWindow* parent) { return new wxRadioButton(parent, wxID_ANY, "I accept", {}, {}, wxRB_GROUP); }},
    {"check box", [](wxWindow* parent) { return new wxCheckBox(parent, wxID_ANY, "Remember"); }},
    {"label", [](wxWindow* parent) { return new wxStaticText(parent, wxID_ANY, "Logged in as Dana"); }},
    {"text field", [](wxWindow* parent) { return new wxTextCtrl(parent, wxID_ANY, "/home/dana"); }},
    {"spin field", [](wxWindow* parent) { return new wxSpinCtrl(parent, wxID_ANY); }},
};

AtkStateSet* statesOf(AtkObject* accessible) {
    return atk_object_ref_state_set(accessible);
}

} // namespace

TEST(AccessibleTest, ControlsOfAClosedWindowAnswerAsDefunct) {
    Accessible::guardClosedControlStates();
    for (const ControlCase& control : kControls) {
        SCOPED_TRACE(control.kind);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Accessible test");
        wxWindow* window = control.create(frame);
        frame->Show();
        pumpEvents(50ms);
        // What the accessibility bridge does for an object a screen reader asked about: it keeps a reference.
        AtkObject* accessible = gtk_widget_get_accessible(window->GetHandle());
        ASSERT_NE(accessible, nullptr);
        g_object_ref(accessible);

        AtkStateSet* alive = statesOf(accessible);
        ASSERT_NE(alive, nullptr);
        EXPECT_FALSE(atk_state_set_contains_state(alive, ATK_STATE_DEFUNCT));
        g_object_unref(alive);

        frame->Destroy();
        pumpEvents(50ms);
        AtkStateSet* gone = statesOf(accessible);
        ASSERT_NE(gone, nullptr) << "no state set for the control of a closed window";
        EXPECT_TRUE(atk_state_set_contains_state(gone, ATK_STATE_DEFUNCT));
        g_object_unref(gone);
        g_object_unref(accessible);
    }
}
