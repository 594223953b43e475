// Widths of texts told from their characters, against the toolkit's own measure under the virtual display.
#include "widgets/CharWidths.h"
#include "gui/support/GuiTest.h"

#include <gtest/gtest.h>

#include <wx/font.h>
#include <wx/frame.h>
#include <wx/panel.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

TEST(CharWidths, CloseToTheMeasuredWidthOfPrintableAsciiAndNoneForOtherText) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "widths");
    auto* plain = new wxPanel(frame);
    auto* large = new wxPanel(frame);
    large->SetFont(plain->GetFont().Scaled(2.5f));
    const char* texts[] = {"",
                           " ",
                           "i",
                           "W",
                           "Lumora Model 1234",
                           "AVATAR To Wa",
                           "ffi fl ~!@#$%^&*()_+{}|:\"<>?",
                           "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
                           "Series 12 / Pro (2nd edition)"};
    for (wxWindow* window : {static_cast<wxWindow*>(plain), static_cast<wxWindow*>(large)}) {
        CharWidths widths(window);
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            const int measured = window->GetTextExtent(text).x;
            const int estimate = widths.estimate(text);
            // Kerning and ligatures take a few pixels at most; the estimate allows an eighth.
            EXPECT_LE(estimate, measured + measured / 8 + 2);
            EXPECT_GE(estimate + estimate / 8 + 2, measured);
        }
    }
    // A window with another font gets widths of its own font, not those measured for the first.
    EXPECT_GT(CharWidths(large).estimate("Lumora Model 1234"),
              2 * CharWidths(plain).estimate("Lumora Model 1234"));

    CharWidths widths(plain);
    for (const wxString& text :
         {wxString::FromUTF8("R\xC4\x93mu"), wxString("two\nlines"), wxString("tab\there"),
          wxString::FromUTF8("\xE2\x80\x8B"), wxString("del\x7f")})
        EXPECT_EQ(widths.estimate(text), -1) << text;
    frame->Destroy();
}
