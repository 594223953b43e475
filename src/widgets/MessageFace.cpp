#include "widgets/MessageFace.h"

#include "widgets/Accessible.h"
#include "widgets/Gif.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace SdkManager {

MessageFace::MessageFace(wxWindow* parent, const wxString& text, bool animated)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->AddStretchSpacer();
    auto* textRow = new wxBoxSizer(wxHORIZONTAL);
    textRow->AddStretchSpacer();
    textRow->Add(new wxStaticText(this, wxID_ANY, text));
    textRow->AddStretchSpacer();
    column->Add(textRow, 0, wxEXPAND | wxTOP, 20);
    if (animated) {
        auto* animationRow = new wxBoxSizer(wxHORIZONTAL);
        auto* spinner = new Gif(this, 0, wxID_ANY);
        spinner->start();
        spinner->Disable(); // shows the animation but cannot be clicked
        // A screen reader reads the spinner as the state it shows: the message above it.
        Accessible::setName(spinner, text);
        animationRow->AddStretchSpacer();
        animationRow->Add(spinner);
        animationRow->AddStretchSpacer();
        column->Add(animationRow, 0, wxEXPAND);
    }
    column->AddStretchSpacer();
    SetSizer(column);
}

} // namespace SdkManager
