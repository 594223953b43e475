#include "widgets/ScrollableMessageDialog.h"

#include "widgets/IconCache.h"

#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace SdkManager {

namespace {

wxBitmap applicationIcon() {
    const std::shared_ptr<wxBitmap> icon = getIcon(IconId::AppIcon);
    // A missing icon file leaves an empty bitmap, which cannot be scaled.
    if (!icon || !icon->IsOk())
        return wxBitmap();
    return wxBitmap(icon->ConvertToImage().Scale(50, 50, wxIMAGE_QUALITY_HIGH));
}

} // namespace

ScrollableMessageDialog::ScrollableMessageDialog(wxWindow* parent, const wxString& title,
                                                 const wxString& message)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(430, 500), wxDEFAULT_DIALOG_STYLE,
               "dialog") {
    auto* bitmap = new wxStaticBitmap(this, wxID_ANY, applicationIcon(), wxDefaultPosition, wxSize(50, 50),
                                      wxBORDER_NONE, "staticBitmap");
    auto* panel = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxHSCROLL | wxVSCROLL, "panel");
    auto* text =
        new wxStaticText(panel, wxID_ANY, message, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    text->Wrap(300);
    auto* button = new wxButton(this, wxID_OK, _("OK"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(text, 1, wxEXPAND | wxTOP, 20);
    panel->SetSizer(panelSizer);
    panel->SetScrollRate(5, 5);
    panel->SetAutoLayout(true);
    panelSizer->FitInside(panel);

    auto* messageRow = new wxBoxSizer(wxHORIZONTAL);
    messageRow->Add(bitmap, 0, wxALL, 20);
    messageRow->Add(panel, 1, wxEXPAND);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    buttonRow->Add(button, 0, wxALL, 8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(messageRow, 1, wxEXPAND);
    sizer->Add(buttonRow, 0, wxEXPAND | wxRIGHT, 20);
    SetSizer(sizer);
    Layout();

    // Only ends the modal loop: the caller's dialog object goes when ShowModal has returned. Deleting it from
    // inside the loop would free it while the loop still uses it.
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    // The box has one answer: Return and Escape both give it, also while the scrolling text has the focus.
    button->SetDefault();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE) {
            EndModal(wxID_OK);
            return;
        }
        event.Skip();
    });
    button->SetFocus();
}

} // namespace SdkManager
