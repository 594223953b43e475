#include "ui/AboutWindow.h"

#include "core/VersionNumber.h"
#include "services/SupportLog.h"
#include "storage/FileSystem.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdlib>

namespace SdkManager {

namespace {

constexpr int kFirstCopyrightYear = 2020;
const char* const kOverviewPage = "https://developer.tarvex.example/lumora/overview/";
const char* const kIconProviderSite = "https://icons8.com";

wxString resourceAddress(const wxString& fileName) {
    wxFileName file = resourcesDirectory();
    file.SetFullName(fileName);
    return "file://" + file.GetFullPath();
}

} // namespace

int AboutWindow::buildYear() {
    // __DATE__ reads "Mmm dd yyyy". Taken here, not when the build was configured, so a rebuild in a new
    // year shows that year.
    static_assert(sizeof(__DATE__) == 12, "the compiler's date is not in the form Mmm dd yyyy");
    return std::atoi(__DATE__ + 7);
}

wxString AboutWindow::copyrightLine(int buildYear) {
    if (buildYear <= kFirstCopyrightYear)
        return wxString::Format(wxString::FromUTF8("Copyright \xC2\xA9 %d Tarvex"), kFirstCopyrightYear);
    return wxString::Format(wxString::FromUTF8("Copyright \xC2\xA9 %d-%d Tarvex"), kFirstCopyrightYear,
                            buildYear);
}

AboutWindow::AboutWindow(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("About"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog") {
    // One column (rows as many as added), a vertical gap of 5 and no horizontal gap.
    auto* sizer = new wxGridSizer(0, 1, 5, 0);
    const int flags = wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT;

    auto addText = [&](const wxString& text) {
        sizer->Add(new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
                   1, flags, 20);
    };
    auto addLink = [&](const wxString& label, const wxString& target) {
        auto* link =
            new wxGenericHyperlinkCtrl(this, wxID_ANY, label, target, wxDefaultPosition, wxDefaultSize,
                                       wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxBORDER_NONE, "hyperlink");
        const wxColour colour(16, 154, 215, wxALPHA_OPAQUE);
        link->SetNormalColour(colour);
        link->SetHoverColour(colour);
        link->SetVisitedColour(colour);
        sizer->Add(link, 1, flags, 20);
    };

    addText(_("Tarvex Lumora SDK Manager"));
    addText(wxString::Format("v%d.%d.%d", AppVersionMajor, AppVersionMinor, AppVersionMicro));
    addText(copyrightLine(buildYear()));
    addLink(kOverviewPage, kOverviewPage);
    addLink(_("Icons by Icons8"), kIconProviderSite);
    addLink(_("Third Party Software"), resourceAddress("acknowledgements.html"));
    addLink(_("Change Log"), resourceAddress("changes.html"));
    // The folder of the support log, for a user asked to send it.
    addLink(_("Support Log Folder"), "file://" + SupportLog::folder());

    // A way out for the keyboard: Return and Escape both close the window through its Close button.
    auto* close = new wxButton(this, wxID_CLOSE, _("Close"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    close->SetDefault();
    SetAffirmativeId(wxID_CLOSE);
    SetEscapeId(wxID_CLOSE);
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(sizer, 1, wxEXPAND | wxTOP, 10);
    content->Add(close, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(content);
    close->SetFocus();
}

} // namespace SdkManager
