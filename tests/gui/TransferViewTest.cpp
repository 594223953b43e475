// The download part of a row: the line it writes for each state, its bar, and its cancel button, which
// Escape presses too.
#include "ui/TransferView.h"
#include "gui/support/GuiTest.h"
#include "widgets/Accessible.h"

#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// Fills in a snapshot by hand, so no real transfer is needed. The defaults stand for what is not
// known: no speed, a time left of -1, and place 0, which the table below expects to read as
// "Starting" and not as a queue place.
Transfer::Snapshot state(Transfer::Phase phase, std::uint64_t done, std::uint64_t total, double speed = 0,
                         double left = -1, int place = 0) {
    Transfer::Snapshot snapshot;
    snapshot.phase = phase;
    snapshot.done = done;
    snapshot.total = total;
    snapshot.bytesPerSecond = speed;
    snapshot.secondsLeft = left;
    snapshot.place = place;
    return snapshot;
}

} // namespace

TEST(TransferView, WritesOneLinePerState) {
    using Phase = Transfer::Phase;
    // The three UTF-8 bytes of the ellipsis, spelt out so that the expected text does not depend
    // on the source file's encoding.
    const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6");
    // Amounts are cut off and times go up: 2'560'000 bytes read 2.5 MB, not 2.6, while 127 s (2.1
    // min) reads 3 min and 0.6 s reads 1 s. The done part takes the unit of the total, so 500 of
    // 800'000 bytes is "0 of 800 kB". A total of 0 leaves out "of" and the percentage.
    const struct {
        Transfer::Snapshot state;
        wxString line;
    } cases[] = {
        {state(Phase::Queued, 0, 0, 0, -1, 2), "Queued, place 2"},
        {state(Phase::Queued, 0, 0), "Starting" + ellipsis},
        {state(Phase::Downloading, 312'400'000, 845'000'000, 4'200'000, 127),
         "312 of 845 MB, 4.2 MB/s, 3 min left"},
        {state(Phase::Downloading, 90'000, 640'000, 850'000, 0.6), "90 of 640 kB, 850 kB/s, 1 s left"},
        {state(Phase::Downloading, 12'000'000, 0, 2'000'000), "12 MB, 2.0 MB/s"},
        {state(Phase::Downloading, 500, 800'000), "0 of 800 kB"},
        {state(Phase::Downloading, 2'560'000, 3'000'000), "2.5 of 3.0 MB"},
        {state(Phase::Downloading, 1, 10'000'000'000, 1'000'000, 7500),
         "0 of 10000 MB, 1.0 MB/s, 2 h 5 min left"},
        {state(Phase::Unpacking, 45, 100), "Unpacking" + ellipsis + " 45%"},
        {state(Phase::Unpacking, 0, 0), "Unpacking" + ellipsis},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferView::describe(c.state), c.line);
}

TEST(TransferView, ShowsTheStateAndItsButtonOrEscapeCancels) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "transfer");
    int cancels = 0;
    auto* view = new TransferView(frame, [&] { ++cancels; });
    frame->Show();
    EXPECT_FALSE(view->IsShown());

    const Transfer::Snapshot half = state(Transfer::Phase::Downloading, 500'000, 1'000'000);
    view->show(&half, "Lumora 8.1.1");
    EXPECT_TRUE(view->IsShown());
    EXPECT_EQ(view->text()->GetLabel(), "0.5 of 1.0 MB");
    EXPECT_EQ(view->gauge()->GetValue(), view->gauge()->GetRange() / 2);
    EXPECT_EQ(Accessible::name(view->cancelButton()), "Cancel Lumora 8.1.1");

    // Handing the event to the button's own handler runs the cancel callback before ProcessEvent
    // returns, so no pointer or event loop is involved.
    wxCommandEvent click(wxEVT_BUTTON, view->cancelButton()->GetId());
    click.SetEventObject(view->cancelButton());
    view->cancelButton()->GetEventHandler()->ProcessEvent(click);
    // The letter comes first and must add nothing: one click plus one Escape makes the 2 expected
    // below.
    for (int key : {int('a'), int(WXK_ESCAPE)}) {
        wxKeyEvent press(wxEVT_KEY_DOWN);
        press.m_keyCode = key;
        press.SetEventObject(view->cancelButton());
        view->cancelButton()->GetEventHandler()->ProcessEvent(press);
    }
    EXPECT_EQ(cancels, 2) << "the click and Escape, not another key";

    view->show(nullptr, wxString());
    EXPECT_FALSE(view->IsShown());
    // Destroy only schedules a top-level window for deletion; the short pumping lets it happen
    // before the next test.
    frame->Destroy();
    pumpEvents(std::chrono::milliseconds(20));
}
