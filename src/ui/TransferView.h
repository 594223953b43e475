#pragma once

#include "services/Transfer.h"

#include <wx/panel.h>

#include <functional>

class wxButton;
class wxGauge;
class wxKeyEvent;
class wxStaticText;

namespace SdkManager {

// The part of a row that shows a queued or running download: a line of text ("312 of 845 MB, 4.2 MB/s,
// 1 min left", "Unpacking… 40%", "Queued, place 2"), a bar, and a button that cancels it (Escape does too
// while the button has the focus). Hidden while the row has no download; its room stays reserved by the
// row's sizer so nothing moves when it appears.
class TransferView : public wxPanel {
public:
    // The call runs when the user cancels; itemName names the item for screen readers.
    TransferView(wxWindow* parent, std::function<void()> onCancel);

    // Shows the state of the download (the view shows itself), or hides the view for none.
    void show(const Transfer::Snapshot* state, const wxString& itemName);

    wxStaticText* text() const { return m_text; }
    wxGauge* gauge() const { return m_gauge; }
    wxButton* cancelButton() const { return m_cancel; }

    // The line of text for a state.
    static wxString describe(const Transfer::Snapshot& state);
    // "312 of 845 MB", "90 of 640 kB", "312 MB" while the total is unknown; decimal units, as sizes are
    // shown elsewhere.
    static wxString amount(std::uint64_t done, std::uint64_t total);
    // "850 kB/s", "4.2 MB/s".
    static wxString speed(double bytesPerSecond);
    // "45 s left", "3 min left", "2 h 5 min left".
    static wxString timeLeft(double seconds);

private:
    void onCancel(wxCommandEvent& event);
    void onKey(wxKeyEvent& event);

    std::function<void()> m_onCancel;
    wxStaticText* m_text;
    wxGauge* m_gauge;
    wxButton* m_cancel;
};

} // namespace SdkManager
