// The About dialog: its rows, the version, the copyright range and where its links lead.
#include "ModalAnswers.h"

#include "services/SupportLog.h"
#include "storage/PersistedSettings.h"
#include "support/TempDir.h"
#include "ui/AboutWindow.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const wxString kCopyright = wxString::FromUTF8("Copyright \xC2\xA9 ");

// The grid of the dialog's rows, above its Close button.
wxSizer* rows(wxWindow& dialog) {
    return dialog.GetSizer()->GetItem(std::size_t{0})->GetSizer();
}

// The labels of the dialog's rows, top to bottom.
std::vector<wxString> rowLabels(wxWindow& dialog) {
    std::vector<wxString> labels;
    for (wxSizerItem* item : rows(dialog)->GetChildren())
        labels.push_back(item->GetWindow()->GetLabel());
    return labels;
}

TEST(AboutWindow, CopyrightRunsFromTheFirstYearToTheBuildYear) {
    const std::pair<int, wxString> cases[] = {{2020, kCopyright + "2020 Tarvex"},
                                              {2021, kCopyright + "2020-2021 Tarvex"},
                                              {2026, kCopyright + "2020-2026 Tarvex"}};
    for (const auto& [year, line] : cases)
        EXPECT_EQ(AboutWindow::copyrightLine(year), line) << year;
}

TEST(AboutWindow, ShowsNameVersionCopyrightAndFourLinks) {
    // The pages need not be there: the links are shown anyway and the desktop deals with a missing file.
    TempDir resources;
    wxSetEnv("SDKMANAGER_RESOURCES_DIR", wxString::FromUTF8(resources.path()));

    AboutWindow about(nullptr);
    EXPECT_EQ(about.GetTitle(), "About");
    EXPECT_EQ(about.GetName(), "dialog");

    const std::vector<wxString> labels = rowLabels(about);
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels[0], "Tarvex Lumora SDK Manager");
    EXPECT_EQ(labels[1], "v1.0.16");
    // The range ends with the year the window was compiled: this test is compiled by the same build.
    EXPECT_EQ(AboutWindow::buildYear(), wxAtoi(wxString(__DATE__).Right(4)));
    EXPECT_EQ(labels[2], AboutWindow::copyrightLine(AboutWindow::buildYear()));
    EXPECT_EQ(labels[4], "Icons by Icons8");
    EXPECT_EQ(labels[5], "Third Party Software");
    EXPECT_EQ(labels[6], "Change Log");
    EXPECT_EQ(labels[7], "Support Log Folder");

    // One column, rows 5 apart, nothing beside them.
    auto* grid = dynamic_cast<wxGridSizer*>(rows(about));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetCols(), 1);
    EXPECT_EQ(grid->GetVGap(), 5);
    EXPECT_EQ(grid->GetHGap(), 0);

    std::vector<wxGenericHyperlinkCtrl*> links;
    for (wxSizerItem* item : rows(about)->GetChildren()) {
        EXPECT_EQ(item->GetFlag() & (wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT),
                  wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT);
        EXPECT_EQ(item->GetBorder(), 20);
        if (auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(item->GetWindow()))
            links.push_back(link);
    }
    ASSERT_EQ(links.size(), 5u);
    const wxColour blue(16, 154, 215);
    for (wxGenericHyperlinkCtrl* link : links) {
        EXPECT_EQ(link->GetName(), "hyperlink");
        EXPECT_TRUE(link->HasFlag(wxHL_CONTEXTMENU));
        EXPECT_EQ(link->GetNormalColour(), blue);
        EXPECT_EQ(link->GetHoverColour(), blue);
        EXPECT_EQ(link->GetVisitedColour(), blue);
    }
    EXPECT_EQ(links[0]->GetLabel(), links[0]->GetURL());
    EXPECT_TRUE(links[0]->GetURL().StartsWith("https://"));
    EXPECT_TRUE(links[1]->GetURL().StartsWith("https://"));
    EXPECT_EQ(links[2]->GetURL(),
              wxString::FromUTF8("file://" + resources.path() + "/acknowledgements.html"));
    EXPECT_EQ(links[3]->GetURL(), wxString::FromUTF8("file://" + resources.path() + "/changes.html"));
    EXPECT_EQ(links[4]->GetURL(), "file://" + SupportLog::folder());
    EXPECT_TRUE(
        links[4]->GetURL().StartsWith("file://" + PersistedSettings::defaultDataDirectory().GetPath()))
        << "under the settings folder";

    // A Close button that Return and Escape both press.
    auto* close = dynamic_cast<wxButton*>(about.FindWindow(wxID_CLOSE));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetLabel(), "Close");
    EXPECT_EQ(about.GetEscapeId(), wxID_CLOSE);
    EXPECT_EQ(about.GetAffirmativeId(), wxID_CLOSE);
    wxUnsetEnv("SDKMANAGER_RESOURCES_DIR");
}

TEST(AboutWindow, AcknowledgementsNameEveryLibraryTheProgramUses) {
    const std::string page =
        readFile(std::string(SDKMANAGER_SOURCE_DIR) + "/resources/acknowledgements.html");
    for (const char* library : {"wxWidgets", "libcurl", "JsonCpp", "libsecret", "libsodium"})
        EXPECT_NE(page.find(library), std::string::npos) << library;
    const std::string changes = readFile(std::string(SDKMANAGER_SOURCE_DIR) + "/resources/changes.html");
    EXPECT_NE(changes.find("1.0.16"), std::string::npos);
}

} // namespace
