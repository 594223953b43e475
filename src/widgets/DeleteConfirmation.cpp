/*
 * Builds the warning text in a static function, which the constructor can call before its base
 * class exists, and ask() turns the user's answer into a bool.
 */
#include "widgets/DeleteConfirmation.h"

#include <wx/filename.h>

namespace SdkManager {

DeleteConfirmation::DeleteConfirmation(wxWindow* parent, const wxString& name, std::uint64_t bytesFreed)
    : wxMessageDialog(parent, question(name, bytesFreed), _("Confirm delete"),
                      wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING) {
    SetOKCancelLabels(_("Delete"), _("Cancel"));
}

bool DeleteConfirmation::ask(wxWindow* parent, const wxString& name, std::uint64_t bytesFreed) {
    DeleteConfirmation dialog(parent, name, bytesFreed);
    // The relabelled "Delete" button still returns wxID_OK; any other way out counts as a refusal.
    return dialog.ShowModal() == wxID_OK;
}

// Sizes step by 1000 and show one decimal: 1500000 bytes read as 1.5 MB.
wxString DeleteConfirmation::question(const wxString& name, std::uint64_t bytesFreed) {
    // Decimal units, as the size columns count them.
    const wxString size =
        wxFileName::GetHumanReadableSize(wxULongLong(bytesFreed), _("0 B"), 1, wxSIZE_CONV_SI);
    return wxString::Format(_("Delete %s? This frees %s of disk space."), name, size);
}

} // namespace SdkManager
