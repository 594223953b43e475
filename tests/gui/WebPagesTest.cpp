// The sign-in and license windows come from a module loaded on first use; an installation without it says
// so instead of failing silently or stopping.
#include "ui/account/WebPages.h"
#include "ModalAnswers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// An installation whose module cannot be loaded: the linked-in pages are taken away for the test.
struct BrokenModule {
    // Also the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* content; // null: no file at all
};

void PrintTo(const BrokenModule& module, std::ostream* out) {
    *out << module.name;
}

class WebPagesBroken : public ::testing::TestWithParam<BrokenModule> {
protected:
    // Points the loader at a path inside the test's own folder, where there is either no file or a
    // text file that no loader can open. The file is closed at the end of the inner block, before
    // anything tries to load it.
    void SetUp() override {
        const wxString path = wxString::FromUTF8(m_folder.path()) + "/sdkmanager-webpages.so";
        if (GetParam().content) {
            wxFile file(path, wxFile::write);
            file.Write(wxString(GetParam().content));
        }
        WebPages::setModulePath(path);
        WebPages::provide(nullptr);
    }
    // The path and the pages are set through static calls and outlast the fixture. Without this
    // the test of the linked-in pages would depend on the order in which the tests run.
    void TearDown() override {
        WebPages::setModulePath(wxString());
        WebPages::provide(sdkmanager_web_pages());
    }
    TempDir m_folder;
};

} // namespace

TEST(WebPages, TheModuleIsLookedForInLibBesideTheProgramsFolder) {
    // For a program at /opt/app/bin/manager the folder is /opt/app/bin; dropping its last part and
    // adding two gives /opt/app/lib/sdkmanager/sdkmanager-webpages.so.
    wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    wxFileName expected(program.GetPath(), "sdkmanager-webpages.so");
    expected.RemoveLastDir();
    expected.AppendDir("lib");
    expected.AppendDir("sdkmanager");
    EXPECT_EQ(WebPages::modulePath(), expected.GetFullPath());
}

TEST_P(WebPagesBroken, TheLicenseCountsAsNotAcceptedAndTheUserIsToldWhich) {
    ModalAnswers answers;
    // Answers the message box, which would otherwise wait for a user.
    answers.setFallback(wxID_OK);
    EXPECT_FALSE(WebPages::askLicense("<p>terms</p>"));
    ASSERT_EQ(answers.messages().size(), 1u);
    // The text must contain the full path of the module and the advice to reinstall, so both are
    // searched for and the rest of the wording stays free.
    EXPECT_NE(answers.messages().front().Find(WebPages::modulePath()), wxNOT_FOUND);
    EXPECT_NE(answers.messages().front().Find("reinstall"), wxNOT_FOUND);
}

TEST_P(WebPagesBroken, NoSignInWindowOpensAndTheUserIsTold) {
    ModalAnswers answers;
    answers.setFallback(wxID_OK);
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    // Counted after the parent was created, so an equal count later means that no window was
    // added.
    const size_t before = wxTopLevelWindows.size();
    WebPages::showLoginWindow(parent);
    EXPECT_EQ(wxTopLevelWindows.size(), before);
    EXPECT_EQ(answers.messages().size(), 1u);
    parent->Destroy();
    // Deletes the destroyed parent now, so it does not linger in wxTopLevelWindows for the next
    // test.
    wxTheApp->ProcessPendingEvents();
}

INSTANTIATE_TEST_SUITE_P(Installations, WebPagesBroken,
                         ::testing::Values(BrokenModule{"Missing", nullptr},
                                           BrokenModule{"NotALibrary", "not a shared library"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebPages, LinkedInPagesOpenTheSignInWindowOnceAndRaiseItAfterwards) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    WebPages::showLoginWindow(parent);
    wxWindow* first = wxWindow::FindWindowById(5364, parent);
    ASSERT_NE(first, nullptr);
    WebPages::showLoginWindow(parent);
    EXPECT_EQ(wxWindow::FindWindowById(5364, parent), first);
    int signIns = 0;
    // FindWindowById stops at its first match and would miss a second sign-in window. This loop
    // goes through all top-level windows and counts those with the same id and parent.
    for (wxWindow* window : wxTopLevelWindows)
        signIns += window->GetId() == 5364 && window->GetParent() == parent;
    EXPECT_EQ(signIns, 1);
    parent->Destroy();
    wxTheApp->ProcessPendingEvents();
}
