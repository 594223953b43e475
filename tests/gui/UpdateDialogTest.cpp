// The update window: installs a staged build behind it, then restarts, or reports the failure, offers the
// manual update page and lets the ordinary start follow.
#include "ui/update/UpdateDialog.h"
#include "gui/support/GuiTest.h"
#include "services/ServiceAddresses.h"
#include "unit/UpdaterFixture.h"

#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// The name under which the tests stage their build; the tampered case uses it twice on purpose.
constexpr const char* Archive = "lumora-sdk-manager-1.0.17-linux.zip";

// Answers the message boxes that open while it lives, and remembers what they said and offered.
class MessageBoxes : public wxModalDialogHook {
public:
    // The texts are copied while the dialog exists, because the tests read them after it has
    // closed.
    struct Box {
        wxString caption, message, okLabel, cancelLabel;
        long style;
    };

    // Registration lasts exactly as long as the object, so a test has to create it before the call
    // that may open a box, and boxes opened after its scope are no longer answered here.
    explicit MessageBoxes(int answer) : m_answer(answer) { Register(); }
    ~MessageBoxes() override { Unregister(); }
    const std::vector<Box>& boxes() const { return m_boxes; }

protected:
    // wxWidgets calls this before a modal dialog is shown. Any return value other than wxID_NONE
    // becomes the result of ShowModal and the dialog never appears, so a test cannot hang waiting
    // for a user.
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box) {
            // A dialog of another kind fails the test, yet is still cancelled so that the run goes
            // on.
            ADD_FAILURE() << "unexpected dialog " << dialog->GetTitle();
            return wxID_CANCEL;
        }
        m_boxes.push_back({box->GetCaption(), box->GetMessage(), box->GetOKLabel(), box->GetCancelLabel(),
                           box->GetMessageDialogStyle()});
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    int m_answer;
    std::vector<Box> m_boxes;
};

// What the window did with the program once the installation ended.
struct Outcome {
    // The callbacks made in makeDialog write here through references, so an Outcome must outlive
    // the dialog that reports to it.
    int relaunches = 0;
    int normalStarts = 0;
    std::vector<wxString> pagesOpened;
};

// Replaces everything the dialog would do to the outside world with a counter or a list. The
// installation and the outcome are captured by reference and must live on in the calling test; the
// signature is copied into the callback. The caller gets a raw pointer to a window without a
// parent and keeps it in a weak reference.
UpdateDialog* makeDialog(const FakeInstallation& installation, const TestKey& key, Outcome& outcome) {
    UpdateDialog::Environment environment;
    environment.makeUpdater = [&installation, signature = key.signature()] {
        return installation.updater(signature);
    };
    // With no delay the tests need not wait before the installation begins.
    environment.startDelay = std::chrono::milliseconds(0);
    environment.relaunch = [&outcome] { ++outcome.relaunches; };
    environment.startNormally = [&outcome] { ++outcome.normalStarts; };
    environment.openBrowser = [&outcome](const wxString& url) { outcome.pagesOpened.push_back(url); };
    return new UpdateDialog(nullptr, environment);
}

} // namespace

TEST(UpdateDialog, IsASmallWindowTheUserCannotClose) {
    FakeInstallation installation;
    TestKey key;
    Outcome outcome;
    // The weak reference turns null when the window is destroyed, which lets a test ask whether
    // the dialog still exists without touching a dangling pointer.
    wxWeakRef<UpdateDialog> dialog = makeDialog(installation, key, outcome);

    EXPECT_EQ(dialog->GetTitle(), "Updating");
    EXPECT_EQ(dialog->GetName(), "frame");
    EXPECT_TRUE(dialog->HasFlag(wxCAPTION));
    EXPECT_TRUE(dialog->HasFlag(wxSTAY_ON_TOP));
    // Each flag is checked by itself, so a failure prints the value of the one that is set.
    for (long flag : {wxSYSTEM_MENU, wxCLOSE_BOX, wxRESIZE_BORDER, wxMINIMIZE_BOX, wxMAXIMIZE_BOX})
        EXPECT_FALSE(dialog->HasFlag(flag)) << flag;
    EXPECT_FALSE(dialog->IsShown()); // the application shows it when it starts the installation
    dialog->Show();
    // A close request from the window manager (Alt+F4) is refused as well.
    EXPECT_FALSE(dialog->Close());
    // Destruction of a top-level window is deferred, so a dialog that had given in to the request
    // would vanish only while events are pumped. The weak reference is therefore checked after
    // this pause and not before.
    pumpEvents(std::chrono::milliseconds(200));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->IsShown());

    // The controls are found by the default names wxWidgets gives their classes, since the dialog
    // hands out no pointers to them here.
    auto* text = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("staticText", dialog));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLabel(), "Updating the Lumora SDK Manager");
    auto* gauge = dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("gauge", dialog));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRange(), 100);
    dialog->Destroy();
}

TEST(UpdateDialog, GoodBuildIsInstalledAndTheProgramRestarts) {
    FakeInstallation installation;
    TestKey key;
    installation.stageSigned(Archive, FakeInstallation::build(), key);
    Outcome outcome;
    // No box is expected. The hook is there so that a wrong one is answered and recorded, and then
    // reported by the check for an empty list, instead of blocking the run.
    MessageBoxes boxes(wxID_CANCEL);
    wxWeakRef<UpdateDialog> dialog = makeDialog(installation, key, outcome);
    dialog->Show();
    dialog->update();

    // The relaunch callback is the sign that the installation has ended; the files are looked at
    // only after it. Thirty seconds is the upper limit, as waitFor returns as soon as the counter
    // moves.
    ASSERT_TRUE(waitFor([&] { return outcome.relaunches > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(readFile(installation.executable()), "new build");
    EXPECT_FALSE(pathExists(installation.staging()));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(outcome.normalStarts, 0);
    // After success the window is hidden but still exists, so the test destroys it itself. After a
    // failure it goes away on its own, as the parameterized test below checks.
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->IsShown());
    dialog->Destroy();
}

// One way for an update to fail: stage prepares the folder, answer is the button pressed in the
// error box, and errorValue is the text expected right after "Error code: ".
struct FailureCase {
    const char* name;
    std::function<void(const FakeInstallation&, const TestKey&)> stage;
    int answer;
    const char* errorValue;
};

// Named in the test output by its case name.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateDialogFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs once for each staged folder. Whatever the user answers, the program must start normally
// exactly once, must not relaunch, and must leave the installation as it was; the answer decides
// only whether the manual update page opens.
TEST_P(UpdateDialogFailure, ReportsTheErrorAndStartsNormally) {
    const FailureCase& failure = GetParam();
    FakeInstallation installation;
    TestKey key;
    failure.stage(installation, key);
    Outcome outcome;
    MessageBoxes boxes(failure.answer);
    wxWeakRef<UpdateDialog> dialog = makeDialog(installation, key, outcome);
    dialog->Show();
    dialog->update();

    // The normal start is waited for first because the box has been answered by then. The size
    // check that follows must be fatal, since front() on an empty list is undefined.
    ASSERT_TRUE(waitFor([&] { return outcome.normalStarts > 0; }, std::chrono::seconds(30)));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const MessageBoxes::Box& box = boxes.boxes().front();
    EXPECT_EQ(box.caption, "Update Error");
    EXPECT_EQ(box.message,
              wxString("Unable to update the SDK Manager. Please try again later, or you can install "
                       "the update manually.\n\nError code: ") +
                  failure.errorValue);
    EXPECT_EQ(box.okLabel, "Update Manually");
    EXPECT_EQ(box.cancelLabel, "Close");
    // The two bits are tested one by one; a single mask with both would also pass when just one of
    // them is set.
    EXPECT_TRUE((box.style & wxOK) && (box.style & wxCANCEL));

    // wxID_OK belongs to the button relabelled "Update Manually", wxID_CANCEL to "Close".
    if (failure.answer == wxID_OK)
        EXPECT_EQ(outcome.pagesOpened, std::vector<wxString>{ServiceAddresses::manualUpdatePage()});
    else
        EXPECT_TRUE(outcome.pagesOpened.empty());
    EXPECT_EQ(outcome.normalStarts, 1);
    EXPECT_EQ(outcome.relaunches, 0);
    EXPECT_TRUE(installation.isUntouched());
    // Gone, so the next start is an ordinary one.
    EXPECT_FALSE(pathExists(installation.staging()));
    // The dialog may be destroyed a little after the normal start is reported, so its end is
    // waited for and not checked at once.
    EXPECT_TRUE(waitFor([&] { return !dialog; }));
}

// The last argument turns the case name into the test's suffix, as in "TwoArchivesThenClose".
// GoogleTest requires these names to be unique and accepts no blanks in them.
INSTANTIATE_TEST_SUITE_P(
    StagedFolders, UpdateDialogFailure,
    ::testing::Values(FailureCase{"TwoArchivesThenClose",
                                  [](const FakeInstallation& i, const TestKey& key) {
                                      // Both archives go through stageSigned with the same key, so
                                      // what sets this case apart is that there are two of them.
                                      i.stageSigned(Archive, FakeInstallation::build(), key);
                                      i.stageSigned("other.zip", FakeInstallation::build(), key);
                                  },
                                  wxID_CANCEL, "16777228"},
                      FailureCase{"TamperedBuildThenUpdateManually",
                                  [](const FakeInstallation& i, const TestKey& key) {
                                      i.stageSigned(Archive, FakeInstallation::build(), key);
                                      // Uses the archive name again with other content and without
                                      // the key, after the signed build was staged. The order
                                      // matters: the tampered content has to come last.
                                      i.stage(Archive, FakeInstallation::build("tampered build"));
                                  },
                                  wxID_OK, "16777233"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
