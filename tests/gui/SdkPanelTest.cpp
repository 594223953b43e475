// The "SDK" tab on the virtual display: its faces, row states, the question after a download, the current
// SDK, the custom-location rule, deletions, and the application's SDK notifications.
#include "ui/sdk/SdkPanel.h"
#include "app/App.h"
#include "gui/support/GuiTest.h"
#include "ui/TransferView.h"
#include "unit/SdkFixture.h"
#include "widgets/Accessible.h"
#include "widgets/Gif.h"
#include "widgets/MessageFace.h"

#include "support/WxStringPrinter.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

// Drives the SDK panel inside a plain frame and checks its rows, the questions it asks and what
// ends up in the settings and on disk. A test usually writes the list, archives and installed
// folders first, starts the services, and then fetches the list and runs events so that the panel
// draws itself. Clicks on the row buttons start downloads, deletions or a change of the current
// SDK; the work finishes later and is awaited through events or widget states. Message boxes are
// answered at once by a modal hook, and the bridge collects the messages shown to the user. The
// application object is an App, since the notifications about new SDKs are handled there.
wxApp* createGuiTestApp() {
    return new App;
}

namespace {

// Answers every modal message box at once and remembers what it asked.
class QuestionAnswerer : public wxModalDialogHook {
public:
    // The hook is active exactly as long as this object lives.
    QuestionAnswerer() { Register(); }
    ~QuestionAnswerer() override { Unregister(); }

    // The answer holds for the boxes that follow until it is changed; it is not used up by one
    // question.
    void answer(int id) { m_answer = id; }
    struct Question {
        wxString message;
        wxString caption;
        wxWindow* parent;
        long style;
        wxString okLabel;
    };
    const std::vector<Question>& questions() const { return m_questions; }

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        // wxID_NONE lets dialogs that are not message boxes open for real; another value ends the
        // dialog without showing it.
        if (!box)
            return wxID_NONE;
        // The texts are taken now, because the tests read them after the box has gone.
        m_questions.push_back({box->GetMessage(), box->GetCaption(), box->GetParent(),
                               box->GetMessageDialogStyle(), box->GetOKLabel()});
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    // Unless a test says otherwise, the question after a download is declined and the current SDK
    // stays as it is.
    int m_answer = wxID_NO;
    std::vector<Question> m_questions;
};

class SdkPanelTest : public SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        m_frame = new wxFrame(nullptr, wxID_ANY, "SDK Manager", wxDefaultPosition, wxSize(800, 600));
        m_panel = new SdkPanel(m_frame);
        // Laid out by a sizer, as in the main window, so fitting the frame follows the panel.
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Proportion 1 together with wxEXPAND gives the panel the whole inside of the frame.
        sizer->Add(m_panel, 1, wxEXPAND);
        m_frame->SetSizerAndFit(sizer);
        m_frame->Show();
    }
    void TearDown() override {
        // The panel is a child of the frame and goes with it. The deletion happens in the event
        // loop, so events are run while the fixture's services and bridge still exist.
        m_frame->Destroy();
        pumpEvents(std::chrono::milliseconds(50));
    }

    // The list, as the main window starts it, until the panel has drawn it.
    void showList() {
        // The panel redraws when it handles the list event, so events have to run after the fetch
        // before rows are read.
        EXPECT_TRUE(fetchList().isSuccess());
        pumpEvents(std::chrono::milliseconds(50));
    }

    // Finds a row by version. A redraw may replace rows, so the tests ask again after a new list
    // instead of keeping the reference.
    SdkPanel::SdkData& row(const std::string& version) {
        for (const auto& each : m_panel->getRows()) {
            if (each->m_sdk->getVersion() == version)
                return *each;
        }
        ADD_FAILURE() << "no row for " << version;
        // Gives the function something to return; the missing row has already been recorded as a
        // failure.
        static SdkPanel::SdkData none(nullptr, nullptr, nullptr, nullptr);
        return none;
    }

    // Sends the event straight to the handler, which has finished when this returns. The toolkit's
    // check for a disabled button is bypassed, so the tests check IsEnabled() themselves.
    static void click(wxWindow* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    std::vector<wxString> messages(UiBridge::DialogKind kind) const {
        std::vector<wxString> texts;
        for (const auto& [k, text] : m_bridge.messages()) {
            if (k == kind)
                texts.push_back(text);
        }
        return texts;
    }

    // The texts and the animation of the message face (no table shown).
    std::vector<wxString> panelTexts() const {
        std::vector<wxString> texts;
        // An empty result means that the table, or nothing, is shown. The emptiness check comes
        // first because front() needs a child.
        if (!m_panel->GetChildren().empty() && dynamic_cast<MessageFace*>(m_panel->GetChildren().front())) {
            for (wxStaticText* text : windowsOf<wxStaticText>(m_panel))
                texts.push_back(text->GetLabel());
        }
        return texts;
    }
    Gif* panelSpinner() const {
        // The same test for the message face as in panelTexts(); a row's animation in the table
        // therefore does not count as the panel's spinner.
        if (m_panel->GetChildren().empty() || !dynamic_cast<MessageFace*>(m_panel->GetChildren().front()))
            return nullptr;
        const auto spinners = windowsOf<Gif>(m_panel);
        return spinners.empty() ? nullptr : spinners.front();
    }

    wxButton* retryButton() const {
        return dynamic_cast<wxButton*>(wxWindow::FindWindowByName("retryButton", m_panel));
    }

    // The settings hold the current SDK with a trailing separator, so the tests compare with that
    // form: "sdk-local" becomes the folder's full path ending in "sdk-local/".
    static wxString folderPath(const std::string& folder) {
        return wxString((sdks() / folder).string()) + wxFileName::GetPathSeparator();
    }
    // Reads the file on disk rather than the setting in memory, so a test can tell that both were
    // updated.
    static std::string currentSdkFile() {
        return readFile(std::string(PersistedSettings::defaultDataDirectoryPath().utf8_str()) +
                        "current-sdk.cfg");
    }

    // Not deleted here: TearDown() destroys the frame through the toolkit, and the frame takes the
    // panel with it.
    wxFrame* m_frame = nullptr;
    SdkPanel* m_panel = nullptr;
    QuestionAnswerer m_answerer;
};

// The row's widgets as the user sees them.
struct RowState {
    wxString size;
    wxString actionTip;
    bool actionEnabled;
    bool useShown;
    wxString useLabel;
    bool useEnabled;
};

RowState stateOf(const SdkPanel::SdkData& row) {
    return {row.m_sizeText->GetLabel(), row.m_actionButton->GetToolTipText(), row.m_actionButton->IsEnabled(),
            row.m_useButton->IsShown(), row.m_useButton->GetLabel(),          row.m_useButton->IsEnabled()};
}

// Describes a row at rest, so the action button's animation must have stopped. The use button's
// label and enabled state are compared when it should be visible; rows without one pass an empty
// label and false as fillers.
void expectState(const SdkPanel::SdkData& row, const RowState& expected) {
    const RowState actual = stateOf(row);
    EXPECT_EQ(actual.size, expected.size);
    EXPECT_EQ(actual.actionTip, expected.actionTip);
    EXPECT_EQ(actual.actionEnabled, expected.actionEnabled);
    EXPECT_FALSE(row.m_actionButton->isRunning());
    EXPECT_EQ(actual.useShown, expected.useShown);
    if (expected.useShown) {
        EXPECT_EQ(actual.useLabel, expected.useLabel);
        EXPECT_EQ(actual.useEnabled, expected.useEnabled);
    }
}

} // namespace

TEST_F(SdkPanelTest, FetchingFaceUntilTheListThenTheTable) {
    writeList({entry("8.0.0"), entry("7.4.3")});
    startServices();

    // No fetch has been made yet; the waiting face is what the panel shows from the start.
    EXPECT_EQ(panelTexts(), std::vector<wxString>{"Fetching SDKs"});
    ASSERT_TRUE(panelSpinner());
    EXPECT_TRUE(panelSpinner()->isRunning());
    // The spinner runs but is disabled, as it only indicates work and takes no clicks.
    EXPECT_FALSE(panelSpinner()->IsEnabled());

    // The list may arrive before the main window shows.
    m_frame->Hide();
    showList();
    m_frame->Show();
    pumpEvents(std::chrono::milliseconds(50));

    EXPECT_FALSE(panelSpinner());
    // Asserted before rows 0 and 1 are read.
    ASSERT_EQ(m_panel->getRows().size(), 2u);
    EXPECT_EQ(m_panel->getRows()[0]->m_sdk->getVersion(), "8.0.0");
    EXPECT_EQ(m_panel->getRows()[0]->m_actionButton->GetId(), 5156);
    EXPECT_EQ(m_panel->getRows()[1]->m_useButton->GetId(), 5258);
    ASSERT_EQ(m_panel->GetChildren().size(), 1u);
    wxWindow* scrolled = m_panel->GetChildren().front();
    EXPECT_EQ(scrolled->GetName(), "panel");
    // The first line of the table holds the headings.
    std::vector<wxString> headings;
    for (wxWindow* child : scrolled->GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        // Stops after five texts because the cells of the first row follow the headings and can be
        // texts too.
        if (!text || headings.size() == 5)
            break;
        headings.push_back(text->GetLabel());
        // Laid out for the bold text, not cut to the width of the regular one.
        wxFont bold = text->GetFont();
        // Changes a local font object; the heading on screen keeps its own font and only the
        // measurement uses bold.
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        int boldWidth = 0;
        text->GetTextExtent(text->GetLabel(), &boldWidth, nullptr, nullptr, nullptr, &bold);
        EXPECT_GE(text->GetSize().x, boldWidth) << text->GetLabel();
    }
    // The last two columns have no heading.
    EXPECT_EQ(headings, (std::vector<wxString>{"Version", "Release Date", "Size", "", ""}));
}

TEST_F(SdkPanelTest, AnEmptyCatalogueSaysSoInsteadOfFetchingForEver) {
    writeList("[]");
    startServices();

    showList();

    // An empty list is a successful answer, so the face has to change from "Fetching SDKs" to a
    // final statement.
    EXPECT_EQ(panelTexts(), std::vector<wxString>{"The service lists no SDKs at the moment."});
    // Passes when there is no spinner or when it has stopped; the first operand guards the null
    // case.
    EXPECT_FALSE(panelSpinner() && panelSpinner()->isRunning());
}

TEST_F(SdkPanelTest, AnEmptyCatalogueStillListsTheInstalledSdks) {
    writeList("[]");
    // The list does not name this SDK, so its row can come from the disk alone.
    installOnDisk("lumora-sdk-lin-7.4.3", "7.4.3\n");
    startServices();

    showList();

    // No message texts: the table is shown instead of the statement about an empty list.
    EXPECT_EQ(panelTexts(), std::vector<wxString>{});
    EXPECT_EQ(m_panel->getRows().size(), 1u);
}

TEST_F(SdkPanelTest, AListAnsweredWith404ShowsTheFailure) {
    startServices(); // no "sdks.json": 404

    // The HTTP status is part of the code: 50331648 + 404 = 50332052, the number the user reads in
    // the message below.
    EXPECT_EQ(fetchList().value(), 50332052u);
    pumpEvents(std::chrono::milliseconds(50));

    EXPECT_EQ(panelTexts(),
              std::vector<wxString>{"Unable to download the list of SDKs. Error code: 50332052\n\n"
                                    "The server could not complete the request. Please try "
                                    "again later."});
    EXPECT_FALSE(panelSpinner());
    EXPECT_NE(retryButton(), nullptr) << "nothing listed, but a way to try again";
}

TEST_F(SdkPanelTest, AFailedFetchKeepsTheTableUnderTheOfflineLineAndRetryReplacesIt) {
    writeList({entry("8.0.0"), entry("7.4.3")});
    startServices();
    showList();
    ASSERT_EQ(m_panel->getRows().size(), 2u);
    EXPECT_EQ(retryButton(), nullptr);

    // The first fetch has succeeded, so this failure meets a panel that already has rows to keep.
    m_services->dropConnection("/production/developer/downloads/lumora/sdks/sdks.json");
    EXPECT_FALSE(fetchList().isSuccess());
    pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(m_panel->getRows().size(), 2u) << "a failed fetch never empties the table";
    wxWindow* line = wxWindow::FindWindowByName("offlineLine", m_panel);
    ASSERT_NE(line, nullptr);
    // Compares the beginning alone, because the rest depends on when the list was fetched.
    EXPECT_TRUE(line->GetLabel().StartsWith(wxString::FromUTF8("Offline \u2014 showing the list from ")))
        << line->GetLabel();
    wxButton* retry = retryButton();
    ASSERT_NE(retry, nullptr);

    // In place before the click, and one entry longer, so that three rows prove the table was
    // replaced.
    writeList({entry("8.1.0"), entry("8.0.0"), entry("7.4.3")});
    // Earlier fetches have already been counted, so the wait is for one more than now.
    const std::size_t before = m_events.count(EVT_SDK_LIST_DOWNLOADED);
    click(retry);
    ASSERT_TRUE(m_events.waitForCount(EVT_SDK_LIST_DOWNLOADED, before + 1));
    // The event being counted does not mean that the panel has finished drawing, hence the extra
    // run of events.
    pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(m_panel->getRows().size(), 3u);
    // Looked up again by name, since the earlier pointers belong to the replaced layout.
    EXPECT_EQ(wxWindow::FindWindowByName("offlineLine", m_panel), nullptr);
    EXPECT_EQ(retryButton(), nullptr);
}

TEST_F(SdkPanelTest, RowsFollowTheirRecords) {
    writeList(R"([
        {"title": "Lumora 8.0.0", "release": "r", "version": "8.0.0", "linux": "lumora-sdk-lin-8.0.0.zip"},
        {"title": "Lumora 7.4.0", "release": "r", "version": "7.4.0", "linux": "lumora-sdk-lin-7.4.0.zip"},
        {"title": "Lumora 7.3.0", "release": "r", "version": "7.3.0", "linux": "lumora-sdk-lin-7.3.0.zip"},
        {"title": "Elsewhere", "release": "r", "version": "9.0.0", "linux": "../elsewhere.zip"}
    ])");
    installOnDisk(folderOf("8.0.0"), "8.0.0\n");
    // The size shows that MB means a million bytes: 250000000 gives "250 MB", where units of
    // 1048576 would give 238.
    fs::resize_file(sdks() / folderOf("8.0.0") / "bin" / "api.db", 250000000); // sparse
    installOnDisk(folderOf("7.4.0"), "7.4.0\n");
    writeArchive(entry("7.3.0"));
    // Set before the list is fetched, so the row is drawn as the current SDK from the beginning.
    settings().setCurrentSdk(folderPath(folderOf("8.0.0")));
    startServices();

    showList();

    std::vector<std::string> order;
    for (const auto& each : m_panel->getRows())
        order.push_back(each->m_sdk->getVersion());
    // The highest version comes first whatever the list's order, which has 9.0.0 at its end.
    EXPECT_EQ(order, (std::vector<std::string>{"9.0.0", "8.0.0", "7.4.0", "7.3.0"}));
    expectState(row("8.0.0"), {"250 MB on disk", "Delete", true, true, "Current SDK", false});
    expectState(row("7.4.0"), {"0 MB on disk", "Delete", true, true, "Use as SDK", true});
    expectState(row("7.3.0"), {"0 MB to download", "Download", true, false, "", false});
    // An archive name that is not one plain file name can be neither downloaded nor deleted.
    expectState(row("9.0.0"), {"0 MB to download", "Download", false, false, "", false});
    // The current SDK's version is recorded again under its path.
    EXPECT_EQ(settings().getSdkVersionFromPath(folderPath(folderOf("8.0.0"))), "8.0.0");
    // A screen reader reads what the picture button does, and to which SDK; the tooltip only describes it.
    EXPECT_EQ(Accessible::name(row("8.0.0").m_actionButton), "Delete Lumora 8.0.0");
    EXPECT_EQ(Accessible::name(row("7.3.0").m_actionButton), "Download Lumora 7.3.0");
}

TEST_F(SdkPanelTest, AfterADownloadTheQuestionDecidesTheCurrentSdk) {
    writeList({entry("7.4.0"), entry("7.3.0")});
    writeArchive(entry("7.4.0"));
    writeArchive(entry("7.3.0"));
    startServices();
    showList();
    // The rows' places before anything is installed: showing a use button must move none of them.
    const int rowStep =
        row("7.3.0").m_actionButton->GetPosition().y - row("7.4.0").m_actionButton->GetPosition().y;
    // Positive, so 7.4.0 stands above 7.3.0 and the distance can be compared again after the
    // installations.
    EXPECT_GT(rowStep, 0);

    struct Step {
        std::string version;
        int answer;
        wxString current;
    };
    // Answering No first leaves no current SDK; answering Yes then selects 7.4.0. The test thus
    // ends with one row of each kind, "Use as SDK" and "Current SDK".
    const Step steps[] = {{"7.3.0", wxID_NO, wxString()}, {"7.4.0", wxID_YES, folderPath(folderOf("7.4.0"))}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.version);
        // Set before the click, because the question opens by itself as soon as the download is
        // done.
        m_answerer.answer(step.answer);
        SdkPanel::SdkData& downloading = row(step.version);
        click(downloading.m_actionButton);
        // Checked before events run again: the click handler itself has to lock the button, or a
        // second click could start the same work twice.
        EXPECT_FALSE(downloading.m_actionButton->IsEnabled());
        EXPECT_TRUE(downloading.m_actionButton->isRunning());
        EXPECT_EQ(downloading.m_actionButton->GetToolTipText(), "Processing");
        EXPECT_EQ(Accessible::name(downloading.m_actionButton), "Processing Lumora " + step.version);

        // The questions add up over the loop, so turn i waits for i + 1 of them.
        ASSERT_TRUE(
            waitFor([&] { return m_answerer.questions().size() == i + 1; }, std::chrono::seconds(30)));
        // Refers into the answerer's list, which may move when the next question is added; it is
        // used within this turn only.
        const auto& question = m_answerer.questions().back();
        EXPECT_EQ(question.message, wxString::Format("Set Lumora %s as your current SDK?", step.version));
        EXPECT_EQ(question.caption, "Set downloaded SDK as current");
        // A message box takes the panel's window as its parent.
        EXPECT_EQ(question.parent, m_frame);
        const RowState state = stateOf(row(step.version));
        EXPECT_TRUE(state.size.EndsWith("on disk")) << state.size;
        EXPECT_EQ(state.actionTip, "Delete");
        EXPECT_TRUE(state.useShown);
        // The setting and its file have to agree: both empty after No, both the folder path after
        // Yes.
        EXPECT_EQ(settings().getCurrentSdk(), step.current);
        EXPECT_EQ(currentSdkFile(), std::string(step.current.utf8_str()));
    }
    // The size is taken from the row itself, so this call checks the buttons and not the size.
    expectState(row("7.4.0"),
                {row("7.4.0").m_sizeText->GetLabel(), "Delete", true, true, "Current SDK", false});
    expectState(row("7.3.0"),
                {row("7.3.0").m_sizeText->GetLabel(), "Delete", true, true, "Use as SDK", true});
    EXPECT_TRUE(m_bridge.messages().empty());
    // Rows of one height whatever buttons they show, and the use buttons inside their rows.
    EXPECT_EQ(row("7.3.0").m_actionButton->GetPosition().y - row("7.4.0").m_actionButton->GetPosition().y,
              rowStep);
    const wxRect current = row("7.4.0").m_useButton->GetRect();
    const wxRect other = row("7.3.0").m_useButton->GetRect();
    EXPECT_FALSE(current.Intersects(other));
    // Same size although the labels differ in length, so choosing another SDK does not shift the
    // column.
    EXPECT_EQ(current.GetSize(), other.GetSize());
}

TEST_F(SdkPanelTest, AFailedDownloadShowsItsCodeAndRestoresTheRow) {
    writeList({entry("7.3.0")}); // no archive: 404
    startServices();
    showList();

    click(row("7.3.0").m_actionButton);

    // The box is queued before the tab hears of the download, so both are waited for.
    ASSERT_TRUE(waitFor(
        [&] {
            return !messages(UiBridge::DialogKind::Error).empty() &&
                   !row("7.3.0").m_actionButton->isRunning();
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(
        messages(UiBridge::DialogKind::Error),
        std::vector<wxString>{"Unable to download the Lumora 7.3.0 SDK. Error code: 50332052\n\nThe server "
                              "could not complete the request. Please try again later."});
    expectState(row("7.3.0"), {"0 MB to download", "Download", true, false, "", false});
    // The question about the current SDK belongs to a successful download.
    EXPECT_TRUE(m_answerer.questions().empty());
}

TEST_F(SdkPanelTest, AFailedDeletionShowsItsMessageAndRestoresTheRow) {
    writeList({entry("8.0.0")});
    installOnDisk(folderOf("8.0.0"), "8.0.0\n");
    startServices();
    showList();
    // Entries of an immutable folder cannot be removed or renamed, which makes the deletion fail.
    // The object has to live until the checks are done.
    ImmutableFolder frozen(sdks());
    if (!frozen.isSet())
        GTEST_SKIP() << "this file system or user cannot make a folder immutable";

    m_answerer.answer(wxID_OK); // "Delete"
    click(row("8.0.0").m_actionButton);

    ASSERT_TRUE(
        waitFor([&] { return !messages(UiBridge::DialogKind::Error).empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(messages(UiBridge::DialogKind::Error),
              std::vector<wxString>{"Unable to delete the Lumora 8.0.0 SDK."});
    // The SDK is still installed and was not current, so both of its buttons have to work again.
    expectState(row("8.0.0"), {"0 MB on disk", "Delete", true, true, "Use as SDK", true});
}

TEST_F(SdkPanelTest, ACustomLocationRefusesSdksOlderThan720) {
    TempDir custom;
    // Set before the SDKs are put on disk, because the folder they go into follows this location.
    settings().setDownloadLocation(wxString(custom.path()) + "/");
    // The two sides of the limit: 7.2.0 is the oldest version accepted at a custom location, 7.1.1
    // lies just below it.
    writeList({entry("7.2.0"), entry("7.1.1")});
    installOnDisk(folderOf("7.2.0"), "7.2.0\n");
    installOnDisk(folderOf("7.1.1"), "7.1.1\n");
    startServices();
    showList();

    click(row("7.1.1").m_useButton);

    EXPECT_EQ(
        messages(UiBridge::DialogKind::Error),
        std::vector<wxString>{"SDK 7.1.1 is older than 7.2.0 and cannot be set due to the custom download "
                              "location. Older SDKs can be used by restoring the download location through "
                              "the settings panel."});
    // A refused choice leaves the setting as it was, which is empty here.
    EXPECT_EQ(settings().getCurrentSdk(), "");

    click(row("7.2.0").m_useButton);

    // Still the one error from the refused SDK; accepting 7.2.0 adds none.
    EXPECT_EQ(messages(UiBridge::DialogKind::Error).size(), 1u);
    EXPECT_EQ(settings().getCurrentSdk(), folderPath(folderOf("7.2.0")));
    EXPECT_TRUE(settings().getCurrentSdk().StartsWith(custom.path()));
    EXPECT_EQ(row("7.2.0").m_useButton->GetLabel(), "Current SDK");
    EXPECT_EQ(row("7.1.1").m_useButton->GetLabel(), "Use as SDK");
}

TEST_F(SdkPanelTest, DeletionsUpdateRowsAndClearTheCurrentSdk) {
    writeList({entry("8.0.0"), entry("7.4.0")});
    installOnDisk(folderOf("8.0.0"), "8.0.0\n");
    installOnDisk(folderOf("7.4.0"), "7.4.0\n");
    // Its version is not in the list, so this row exists because of the folder and makes the
    // third.
    installOnDisk("sdk-local", "6.0.0\n");
    settings().setCurrentSdk(folderPath(folderOf("8.0.0")));
    startServices();
    showList();
    ASSERT_EQ(m_panel->getRows().size(), 3u);
    m_answerer.answer(wxID_OK); // "Delete" in every question

    // Another SDK: its row stays, now to download; the current SDK is untouched.
    click(row("7.4.0").m_actionButton);
    // The event count runs through the whole test, so the three deletions wait for 1, 2 and 3.
    ASSERT_TRUE(m_events.waitForCount(EVT_SDK_DELETED, 1));
    // Lets the panel handle the deletion before its row is read.
    pumpEvents(std::chrono::milliseconds(50));
    expectState(row("7.4.0"), {"0 MB to download", "Download", true, false, "", false});
    EXPECT_EQ(settings().getCurrentSdk(), folderPath(folderOf("8.0.0")));
    EXPECT_TRUE(m_bridge.messages().empty());

    // The current SDK: cleared in the settings and in its ".cfg" file, and the user is told.
    click(row("8.0.0").m_actionButton);
    ASSERT_TRUE(m_events.waitForCount(EVT_SDK_DELETED, 2));
    pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(settings().getCurrentSdk(), "");
    EXPECT_EQ(currentSdkFile(), "");
    EXPECT_EQ(messages(UiBridge::DialogKind::Info),
              std::vector<wxString>{"The current SDK was deleted. Please select another SDK to use."});
    expectState(row("8.0.0"), {"0 MB to download", "Download", true, false, "", false});

    // An SDK only on disk: its row goes.
    click(row("6.0.0").m_actionButton);
    ASSERT_TRUE(m_events.waitForCount(EVT_SDK_DELETED, 3));
    pumpEvents(std::chrono::milliseconds(50));
    // Three rows less one: 8.0.0 and 7.4.0 are deleted as well but stay, because the list still
    // offers them for download.
    EXPECT_EQ(m_panel->getRows().size(), 2u);
    EXPECT_FALSE(pathExists((sdks() / "sdk-local").string()));
}

TEST_F(SdkPanelTest, DeletingAsksFirstWithCancelTheDefault) {
    writeList({entry("8.0.0")});
    installOnDisk(folderOf("8.0.0"), "8.0.0\n");
    fs::resize_file(sdks() / folderOf("8.0.0") / "bin" / "api.db", 250000000); // sparse
    startServices();
    showList();

    // Cancel (what Return and Escape give): nothing is deleted and the row is as it was.
    m_answerer.answer(wxID_CANCEL);
    click(row("8.0.0").m_actionButton);
    ASSERT_EQ(m_answerer.questions().size(), 1u);
    const auto& question = m_answerer.questions().back();
    EXPECT_EQ(question.caption, "Confirm delete");
    // The question gives one decimal, "250.0 MB", where the row shows "250 MB" for the same
    // 250000000 bytes.
    EXPECT_EQ(question.message, "Delete Lumora 8.0.0? This frees 250.0 MB of disk space.");
    EXPECT_EQ(question.okLabel, "Delete");
    // The default button is Cancel, so Return alone deletes nothing.
    EXPECT_TRUE(question.style & wxCANCEL_DEFAULT);
    // A deletion is reported later through an event, so checking at once would pass even if one
    // had wrongly begun.
    m_events.settle(std::chrono::milliseconds(300));
    EXPECT_EQ(m_events.count(EVT_SDK_DELETED), 0u);
    // Checks the disk too, since the absence of an event alone would not prove that the files are
    // still there.
    EXPECT_TRUE(SdkStorage::isInstalled(sdks() / folderOf("8.0.0")));
    expectState(row("8.0.0"), {"250 MB on disk", "Delete", true, true, "Use as SDK", true});

    // "Delete": the SDK goes.
    m_answerer.answer(wxID_OK);
    click(row("8.0.0").m_actionButton);
    ASSERT_TRUE(m_events.waitForCount(EVT_SDK_DELETED, 1));
    EXPECT_FALSE(pathExists((sdks() / folderOf("8.0.0")).string()));
    // One question per click, counted together with the cancelled one.
    EXPECT_EQ(m_answerer.questions().size(), 2u);
}

TEST_F(SdkPanelTest, TheApplicationAnnouncesNewSdks) {
    const auto sdk = std::make_shared<Sdk>("Lumora 8.1.1", "r", "8.1.1", "lumora-sdk-lin-8.1.1.zip", 0);
    queueToApp(new ListEvent<std::shared_ptr<Sdk>>({sdk}, EVT_SDKS_AVAILABLE));
    // An empty list must stay silent: the four events give two messages.
    queueToApp(new ListEvent<std::shared_ptr<Sdk>>({}, EVT_SDKS_AVAILABLE));
    queueToApp(new ListEvent<std::shared_ptr<Sdk>>({sdk}, EVT_SDKS_DOWNLOADED));
    queueToApp(new ListEvent<std::shared_ptr<Sdk>>({}, EVT_SDKS_DOWNLOADED));

    // Events are handled in the order they were queued, so once the second of this type has
    // arrived the earlier three are done as well.
    ASSERT_TRUE(waitFor([&] { return m_events.count(EVT_SDKS_DOWNLOADED) == 2; }));
    EXPECT_EQ(
        messages(UiBridge::DialogKind::Info),
        (std::vector<wxString>{"SDK 8.1.1 is available for download.", "SDK 8.1.1 is being downloaded."}));
    EXPECT_TRUE(messages(UiBridge::DialogKind::Error).empty());
}

TEST_F(SdkPanelTest, RowsShowTheirDownloadAndItsPlaceInLineAndCancelByButtonOrEscape) {
    // A stored archive big enough to watch it arrive while the server drips it.
    ZipBuilder big = sdkArchive("7.4.0");
    // Stored without compression, so the 400000 equal bytes stay that many; compressed they would
    // shrink to almost nothing and arrive too fast to watch.
    big.file("lib/data.bin", std::string(400000, 'd'), ZipBuilder::Method::Stored);
    writeArchive(entry("7.4.0").file, big);
    writeArchive(entry("7.3.0"));
    writeList({entry("7.4.0"), entry("7.3.0")});
    startServices();
    showList();
    // Set before the clicks. Slowing 7.4.0 alone is enough, because 7.3.0 waits behind it.
    m_services->dripBody("/production/developer/downloads/lumora/sdks/" + entry("7.4.0").file, 50000);

    // These pointers are kept through the test: a view is hidden and shown as downloads come and
    // go, not created anew.
    TransferView* running = row("7.4.0").m_transferView;
    TransferView* waiting = row("7.3.0").m_transferView;
    ASSERT_TRUE(running && waiting);
    EXPECT_FALSE(running->IsShown()) << "no download, nothing shown";
    // The order of the clicks decides which SDK is downloaded and which one waits.
    click(row("7.4.0").m_actionButton);
    click(row("7.3.0").m_actionButton);

    // The text contains " of " once there are figures to show, so being visible is not enough.
    ASSERT_TRUE(waitFor([&] { return running->IsShown() && running->text()->GetLabel().Contains(" of "); },
                        std::chrono::seconds(20)));
    const wxString first = running->text()->GetLabel();
    EXPECT_TRUE(first.Contains(" kB")) << first;
    EXPECT_TRUE(row("7.4.0").m_actionButton->isRunning()) << "the animation stays";
    EXPECT_TRUE(waiting->IsShown());
    // The place counts the waiting downloads; the running one is not included, so the first in
    // line has place 1.
    EXPECT_EQ(waiting->text()->GetLabel(), "Queued, place 1");
    EXPECT_EQ(waiting->gauge()->GetValue(), 0);
    EXPECT_EQ(Accessible::name(waiting->cancelButton()), "Cancel Lumora 7.3.0");
    // The figures move on while the archive arrives, and the bar with them.
    ASSERT_TRUE(waitFor([&] { return running->text()->GetLabel() != first; }, std::chrono::seconds(10)));
    ASSERT_TRUE(waitFor([&] { return running->gauge()->GetValue() > 0; }, std::chrono::seconds(10)));
    ASSERT_TRUE(
        waitFor([&] { return running->text()->GetLabel().Contains("left"); }, std::chrono::seconds(10)))
        << running->text()->GetLabel();

    // Escape on the waiting row's cancel button takes it out of the line.
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    // Sent directly to the button's handler, so the test does not depend on which window has the
    // keyboard focus.
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(waiting->cancelButton());
    waiting->cancelButton()->GetEventHandler()->ProcessEvent(escape);
    // Leaving the line hides the view, while the download of 7.4.0 goes on and is stopped
    // separately below.
    ASSERT_TRUE(waitFor([&] { return !waiting->IsShown(); }, std::chrono::seconds(10)));
    expectState(row("7.3.0"), {"0 MB to download", "Download", true, false, "", false});

    // The button stops the running one.
    click(running->cancelButton());
    // Waits for both signs, as the view may disappear before the button's animation ends or after
    // it.
    ASSERT_TRUE(waitFor([&] { return !running->IsShown() && !row("7.4.0").m_actionButton->isRunning(); },
                        std::chrono::seconds(10)));
    expectState(row("7.4.0"), {"0 MB to download", "Download", true, false, "", false});
    // Leaves time for a late error message or question, which the two checks below would catch.
    pumpEvents(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_bridge.messages().empty()) << "a cancel is no failure";
    EXPECT_TRUE(m_answerer.questions().empty());
    EXPECT_FALSE(find("7.4.0")->isInstalled());
}
