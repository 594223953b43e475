#pragma once

#include <wx/msgdlg.h>

#include <cstdint>

namespace SdkManager {

// The question asked before an SDK or a device is deleted: what goes and how much disk space that frees, with
// "Delete" and "Cancel" buttons. Cancel is the default, so a stray Return (or Escape) keeps the data.
class DeleteConfirmation : public wxMessageDialog {
public:
    // name: what the user knows the item as ("Lumora 8.1.1"); bytesFreed: its size on disk.
    DeleteConfirmation(wxWindow* parent, const wxString& name, std::uint64_t bytesFreed);

    // Shows the question modally; true only when the user chose "Delete".
    static bool ask(wxWindow* parent, const wxString& name, std::uint64_t bytesFreed);

    static wxString question(const wxString& name, std::uint64_t bytesFreed);
};

} // namespace SdkManager
