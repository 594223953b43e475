/*
 * Draws the progress of one download in a row: a line of text, a bar and a cancel button. Each
 * call of show() passes a snapshot, which describe() turns into text through amount(), speed() and
 * timeLeft(), while permille() turns its byte counts into the bar's position. A null snapshot
 * hides the panel again. The button and its Escape key only run the callback given to the
 * constructor; the view stays as it is until the next show().
 */
#include "ui/TransferView.h"

#include "widgets/Accessible.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

namespace SdkManager {

namespace {

// The bar counts in thousandths of the whole, so its range fits an int however many bytes the
// download has.
constexpr int GaugeRange = 1000;

// The ellipsis character, spelled so that the text does not depend on the locale the program starts in.
wxString withEllipsis(const wxString& text) {
    return text + wxString::FromUTF8("\xE2\x80\xA6");
}

// Rounds down: 312 of 845 gives 369. An unknown total gives 0 instead of a division by zero, and a
// count past the total stays at the end of the bar.
int permille(std::uint64_t done, std::uint64_t total) {
    if (total == 0)
        return 0;
    if (done >= total)
        return GaugeRange;
    return static_cast<int>(static_cast<double>(done) * GaugeRange / static_cast<double>(total));
}

} // namespace

TransferView::TransferView(wxWindow* parent, std::function<void()> onCancel)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel"),
      m_onCancel(std::move(onCancel)) {
    // Without the automatic resize a new label leaves the control at the size the sizer gave it.
    m_text =
        new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    // Room for the longest line the view writes, so the row does not move as the figures change.
    m_text->SetMinSize(wxSize(m_text->GetTextExtent("8888 of 8888 MB, 888.8 MB/s, 88 h 88 min left").x, -1));
    m_gauge = new wxGauge(this, wxID_ANY, GaugeRange, wxDefaultPosition, wxSize(-1, 8),
                          wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_cancel = new wxButton(this, wxID_ANY, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(m_text, 0, wxEXPAND);
    lines->Add(m_gauge, 0, wxEXPAND | wxTOP, 2);
    auto* box = new wxBoxSizer(wxHORIZONTAL);
    box->Add(lines, 1, wxALIGN_CENTER_VERTICAL);
    box->Add(m_cancel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    SetSizerAndFit(box);
    m_cancel->Bind(wxEVT_BUTTON, &TransferView::onCancel, this);
    m_cancel->Bind(wxEVT_KEY_DOWN, &TransferView::onKey, this);
    Hide();
}

void TransferView::show(const Transfer::Snapshot* state, const wxString& itemName) {
    // A null state means the row has no download. The focus has to move before Hide(), while the
    // button can still pass it on.
    if (!state) {
        // The button goes away under the focus: the row's other buttons are the next stop.
        if (wxWindow::FindFocus() == m_cancel)
            Navigate();
        Hide();
        return;
    }
    const wxString line = describe(*state);
    // The label and the bar are written only when they differ, so repeated snapshots with the same
    // figures cause no redrawing.
    if (m_text->GetLabel() != line)
        m_text->SetLabel(line);
    // With no total the bar can only pulse. A finished download counts as measured even then, so
    // it does not pulse on.
    const bool measured = state->total > 0 || state->phase == Transfer::Phase::Finished;
    if (state->phase == Transfer::Phase::Queued)
        m_gauge->SetValue(0);
    else if (!measured)
        m_gauge->Pulse();
    else if (m_gauge->GetValue() != permille(state->done, state->total))
        m_gauge->SetValue(permille(state->done, state->total));
    Accessible::setName(m_cancel, wxString::Format(_("Cancel %s"), itemName));
    if (!IsShown())
        Show();
}

wxString TransferView::describe(const Transfer::Snapshot& state) {
    switch (state.phase) {
    case Transfer::Phase::Queued:
        // A place of 0 or less means nothing is ahead to count, so the text says that the download
        // is starting.
        return state.place > 0 ? wxString::Format(_("Queued, place %d"), state.place)
                               : withEllipsis(_("Starting"));
    case Transfer::Phase::Unpacking:
        if (state.total == 0)
            return withEllipsis(_("Unpacking"));
        // Tenths of a percent are cut off: 404 thousandths read as 40%.
        return wxString::Format("%s %d%%", withEllipsis(_("Unpacking")),
                                permille(state.done, state.total) / 10);
    case Transfer::Phase::Finished:
        return wxString();
    case Transfer::Phase::Downloading:
        break;
    }
    wxString line = amount(state.done, state.total);
    if (state.bytesPerSecond > 0)
        line += ", " + speed(state.bytesPerSecond);
    // A negative time stands for no estimate and is left out; 0 is still shown.
    if (state.secondsLeft >= 0)
        line += ", " + timeLeft(state.secondsLeft);
    return line;
}

wxString TransferView::amount(std::uint64_t done, std::uint64_t total) {
    // The unit follows the larger figure, so both read in the same one; a few megabytes get a decimal.
    const std::uint64_t larger = std::max(done, total);
    const bool megabytes = larger >= 1000000;
    const int decimals = megabytes && larger < 10000000 ? 1 : 0;
    const double unit = megabytes ? 1e6 : 1e3;
    const wxString name = megabytes ? "MB" : "kB";
    const auto inUnits = [unit, decimals](std::uint64_t bytes) {
        const double value = static_cast<double>(bytes) / unit;
        // Rounded down, so a download shows its whole size only once it has all of it.
        const double scale = decimals ? 10.0 : 1.0;
        return wxString::Format("%.*f", decimals, std::floor(value * scale) / scale);
    };
    if (total == 0)
        return wxString::Format("%s %s", inUnits(done), name);
    return wxString::Format(_("%s of %s %s"), inUnits(done), inUnits(total), name);
}

wxString TransferView::speed(double bytesPerSecond) {
    if (bytesPerSecond >= 1e6)
        return wxString::Format("%.1f MB/s", bytesPerSecond / 1e6);
    // At least 1 kB/s is shown, so a slow transfer of 200 bytes a second does not read as 0.
    return wxString::Format("%.0f kB/s", std::max(1.0, bytesPerSecond / 1e3));
}

wxString TransferView::timeLeft(double seconds) {
    // Rounds up at both steps: 44.2 seconds read as 45 s, 61 as 2 min, and 7450 become 125
    // minutes, shown as 2 h 5 min.
    const long whole = std::lround(std::ceil(seconds));
    if (whole < 60)
        return wxString::Format(_("%ld s left"), whole);
    const long minutes = (whole + 59) / 60;
    if (minutes < 60)
        return wxString::Format(_("%ld min left"), minutes);
    return wxString::Format(_("%ld h %ld min left"), minutes / 60, minutes % 60);
}

void TransferView::onCancel(wxCommandEvent&) {
    if (m_onCancel)
        m_onCancel();
}

void TransferView::onKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) {
        // Other keys must travel on, or Space, Return and Tab would stop working on the button.
        event.Skip();
        return;
    }
    if (m_onCancel)
        m_onCancel();
}

} // namespace SdkManager
