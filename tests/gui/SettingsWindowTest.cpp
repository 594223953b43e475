// ctest-resource-lock: keyring
// The preferences dialog driven as a user would: real controls, real folders under a throwaway home, the
// questions answered by a modal hook and the queued messages recorded.
#include "ModalAnswers.h"

#include "services/Account.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "ui/SettingsWindow.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include <filesystem>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

// The folder name is fixed and says nothing to the tests about the version under test. That
// version is recorded apart from it by chooseSdk, so a case for 7.1.1 still lives in this folder.
const char* const kSdkFolder = "lumora-sdk-7.2.0";
// Compared as a whole with the queued error, so any change to the dialog's wording or spacing has
// to be repeated here.
const wxString kNoSdk = "No SDK currently selected. Please select a SDK. Note: SDKs older than 7.2.0 are not "
                        "compatible with a custom download location";

// The path must not be empty, because back() on an empty string is undefined. The slash matters
// because the helpers below build paths by plain concatenation: "/tmp/x" would give
// "/tmp/xDevices" instead of "/tmp/x/Devices".
std::string withSlash(const std::string& path) {
    return path.back() == '/' ? path : path + "/";
}

// Each test arranges the persisted settings and folders, runs a new dialog through pressOk or
// runModal, then checks three things: the modal result, what was stored or moved, and which
// questions and errors appeared. The settings and the account are singletons that outlive a
// fixture object, so SetUp has to put back the values the tests depend on.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Also called by hand between the cases of one test, so it must stay safe to run repeatedly.
    // The home is isolated first, since the default directory read on the next line must belong to
    // the throwaway home and not to the real user.
    void SetUp() override {
        isolateHome();
        m_default = PersistedSettings::defaultDataDirectoryPath().utf8_string();
        settings().setServerEnvironment(LocationProduction);
        settings().setAppUpdatePolicy(0);
        settings().setSdkUpdatePolicy(0);
        settings().setDeviceUpdatePolicy(0);
        Account::instance().setUpcomingAccess(false);
        settings().setDownloadLocation(wxString::FromUTF8(m_default));
        // makeData only writes its own marker files, so folders left by an earlier case must go
        // first. The bare concatenation relies on the default path ending in a separator.
        for (const char* folder : {"Devices", "Sdks", "Fonts"})
            fs::remove_all(m_default + folder);
        makeData(m_default, "old");
    }

    static PersistedSettings& settings() { return PersistedSettings::instance(); }

    // The three data folders, each with a file whose content tells where it came from.
    static void makeData(const std::string& root, const std::string& mark) {
        writeFile(root + "Devices/device-a/marker", mark);
        writeFile(root + "Sdks/" + kSdkFolder + "/marker", mark);
        writeFile(root + "Fonts/font.ttf", mark);
    }
    // True only when all three markers carry the mark, so a tree that was moved or overwritten in
    // part counts as a failure.
    static bool hasData(const std::string& root, const std::string& mark) {
        return readFile(root + "Devices/device-a/marker") == mark &&
               readFile(root + "Sdks/" + kSdkFolder + "/marker") == mark &&
               readFile(root + "Fonts/font.ttf") == mark;
    }
    // Makes the SDK of the default location current and records its version.
    void chooseSdk(const wxString& version) {
        // The version is looked up by this path string, so both calls must use the same spelling,
        // trailing slash included. After a move the tests expect the version under the new path.
        const wxString current = wxString::FromUTF8(m_default + "Sdks/" + kSdkFolder + "/");
        settings().setCurrentSdk(current);
        settings().setSdkVersionFromPath(current, version);
    }

    static wxTextCtrl* locationText(wxWindow* window) {
        return findById<wxTextCtrl>(window, SettingsWindow::LocationTextId);
    }
    static wxButton* restoreButton(wxWindow* window) {
        return findById<wxButton>(window, SettingsWindow::RestoreButtonId);
    }

    // Opens the dialog, lets the test set it up, presses OK and returns the modal result: wxID_ABORT means
    // the dialog stayed open.
    int pressOk(const std::function<void(SettingsWindow&)>& setUp = {}) {
        // The window is built inside the call, so it opens with the settings as they are at that
        // moment. Anything a test wants the dialog to show at opening must be stored before the
        // call; setUp can only change the controls afterwards.
        SettingsWindow window(nullptr);
        return runModal(window, [&] {
            if (setUp)
                setUp(window);
            click(&window, SettingsWindow::OkButtonId);
        });
    }

    // Returns the messages of the whole test so far, not just those of the last dialog. Two
    // refused dialogs therefore give two entries. A message of another kind fails the test but is
    // still listed, which keeps the comparison readable.
    std::vector<wxString> errors() const {
        std::vector<wxString> texts;
        for (const auto& [kind, text] : m_bridge.messages()) {
            EXPECT_EQ(kind, UiBridge::DialogKind::Error) << text;
            texts.push_back(text);
        }
        return texts;
    }

    std::string m_default;
    TempDir m_temp;
    RecordingUiBridge m_bridge;
    // The list of seen dialogs keeps growing when a new script is set: two questions under one
    // script and three under the next make five. Counts in the tests are therefore totals for the
    // test.
    ModalAnswers m_answers;
};

TEST_F(SettingsWindowTest, WithoutARecordedSdkVersionOkRefusesWhateverTheLocation) {
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "custom location" : "location unchanged");
        const int result = pressOk([&](SettingsWindow& window) {
            // A preference is changed along with the location so that the check on the update
            // policy can show that a refusal discards the whole form, not just the location.
            findById<wxChoice>(&window, SettingsWindow::AppUpdatesChoiceId)->SetSelection(1);
            if (custom)
                locationText(&window)->SetValue(wxString::FromUTF8(m_temp / "custom/"));
        });
        EXPECT_EQ(result, wxID_ABORT);
        EXPECT_EQ(settings().getAppUpdatePolicy(), 0);
        EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(m_default));
        // The SDK check has to come before any folder is created, or a refused dialog would leave
        // an empty "custom" behind.
        EXPECT_FALSE(pathExists(m_temp / "custom"));
    }
    EXPECT_EQ(errors(), (std::vector<wxString>{kNoSdk, kNoSdk}));
}

TEST_F(SettingsWindowTest, CustomLocationNeedsAnSdkOfAtLeast720) {
    struct Case {
        const char* version;
        bool custom;
        bool saved;
    };
    const Case cases[] = {
        {"7.1.1", false, true}, {"7.1.1", true, false}, {"7.2.0.1", true, false}, {"7.2.0", true, true}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.custom ? " custom" : " default"));
        // A case that saves changes the stored location and moves the data, so each case starts
        // again from the default state. The recorded messages are not reset by this, which is why
        // the errors of all four cases can be compared at the end.
        SetUp();
        chooseSdk(c.version);
        // Each case has its own folder, custom0 to custom3, so nothing an earlier case created can
        // raise an overwrite question in a later one.
        const std::string target = withSlash(m_temp / ("custom" + std::to_string(index++)));
        const int result = pressOk([&](SettingsWindow& window) {
            if (c.custom)
                locationText(&window)->SetValue(wxString::FromUTF8(target));
        });
        EXPECT_EQ(result, c.saved ? wxID_OK : wxID_ABORT);
        EXPECT_EQ(settings().getDownloadLocation(),
                  wxString::FromUTF8(c.custom && c.saved ? target : m_default));
    }
    EXPECT_EQ(errors(),
              (std::vector<wxString>{
                  "Current SDK 7.1.1 is older than 7.2.0 and is not compatible with a custom download "
                  "location. Older SDKs can only be used with the default download location.",
                  "Current SDK 7.2.0.1 is older than 7.2.0 and is not compatible with a custom download "
                  "location. Older SDKs can only be used with the default download location."}));
}

TEST_F(SettingsWindowTest, NewFolderIsCreatedAndTheDataMovesIntoIt) {
    chooseSdk("7.2.0");
    // Three levels are missing, so creating just the last folder would not be enough.
    const std::string target = m_temp / "not/yet/there/";
    EXPECT_EQ(
        pressOk([&](SettingsWindow& window) { locationText(&window)->SetValue(wxString::FromUTF8(target)); }),
        wxID_OK);

    EXPECT_TRUE(hasData(target, "old"));
    // The folders must be gone from the old place, which tells a move from a copy.
    for (const char* folder : {"Devices", "Sdks", "Fonts"})
        EXPECT_FALSE(pathExists(m_default + folder)) << folder;
    // The current SDK lay inside the moved tree, so its stored path must be rewritten to the new
    // root and its version must be found under that new path. Otherwise the next OK would be
    // refused for want of a recorded version.
    const std::string current = target + "Sdks/" + kSdkFolder + "/";
    EXPECT_EQ(settings().getCurrentSdk(), wxString::FromUTF8(current));
    EXPECT_EQ(settings().getSdkVersionFromPath(wxString::FromUTF8(current)), "7.2.0");
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(target));
    // Both files stay in the default directory although the data has left it. Reading them
    // directly also proves that the values reached the disk and not just the settings object.
    EXPECT_EQ(readFile(m_default + "current-sdk.cfg"), current);
    EXPECT_EQ(readFile(m_default + "sdkmanager-download-location.cfg"), target);
    EXPECT_TRUE(m_answers.seen().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsWindowTest, ExistingDataFoldersAreReplacedOnlyAfterYes) {
    chooseSdk("7.2.0");
    // The target is the temporary folder itself, which already exists. The questions come from the
    // data folders inside it, not from the existence of the target.
    const std::string target = withSlash(m_temp.path());
    makeData(target, "theirs");
    const std::vector<wxString> questions = {
        wxString::FromUTF8(target + "Devices/ already exists. Overwrite folder contents?"),
        wxString::FromUTF8(target + "Sdks/ already exists. Overwrite folder contents?"),
        wxString::FromUTF8(target + "Fonts/ already exists. Overwrite folder contents?")};
    auto setTarget = [&](SettingsWindow& window) {
        locationText(&window)->SetValue(wxString::FromUTF8(target));
    };

    // No to the second question: nothing is moved or saved, and the third is not asked.
    m_answers.script({wxID_YES, wxID_NO});
    EXPECT_EQ(pressOk(setTarget), wxID_ABORT);
    EXPECT_EQ(m_answers.messages(), std::vector<wxString>(questions.begin(), questions.begin() + 2));
    EXPECT_EQ(m_answers.seen()[0].caption, "Confirm overwrite");
    EXPECT_TRUE(hasData(target, "theirs"));
    EXPECT_TRUE(hasData(m_default, "old"));
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(m_default));

    // A new attempt asks from the beginning; the earlier Yes is not remembered. The total is then
    // 2 + 3 = 5 questions.
    m_answers.script({wxID_YES, wxID_YES, wxID_YES});
    EXPECT_EQ(pressOk(setTarget), wxID_OK);
    EXPECT_EQ(m_answers.messages().size(), 5u);
    EXPECT_TRUE(hasData(target, "old"));
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(target));
}

TEST_F(SettingsWindowTest, OnlyPreferencesChangedMovesNothing) {
    // An SDK too old for a custom location is used on purpose: with the location untouched it must
    // not stand in the way of saving preferences.
    chooseSdk("7.1.1");
    EXPECT_EQ(pressOk([](SettingsWindow& window) {
                  findById<wxChoice>(&window, SettingsWindow::AppUpdatesChoiceId)->SetSelection(1);
                  findById<wxChoice>(&window, SettingsWindow::SdkUpdatesChoiceId)->SetSelection(1);
                  findById<wxChoice>(&window, SettingsWindow::DeviceUpdatesChoiceId)->SetSelection(0);
              }),
              wxID_OK);
    EXPECT_EQ(settings().getAppUpdatePolicy(), 1);
    EXPECT_EQ(settings().getSdkUpdatePolicy(), 1);
    EXPECT_EQ(settings().getDeviceUpdatePolicy(), 0);
    EXPECT_TRUE(hasData(m_default, "old"));
    EXPECT_TRUE(m_answers.seen().empty());
}

TEST_F(SettingsWindowTest, PreferenceWithoutAChoiceEntryIsKept) {
    // "2" turns the background SDK check off; only the configuration file can say so.
    chooseSdk("7.2.0");
    // The stored 2 matches no entry of the choice control. Pressing OK without touching anything
    // must not replace it with whatever index the control reports.
    settings().setSdkUpdatePolicy(2);
    EXPECT_EQ(pressOk(), wxID_OK);
    EXPECT_EQ(settings().getSdkUpdatePolicy(), 2);
}

TEST_F(SettingsWindowTest, CancelSavesNothing) {
    chooseSdk("7.2.0");
    // pressOk always clicks OK, so this test runs the dialog itself in order to click Cancel after
    // making changes.
    SettingsWindow window(nullptr);
    const int result = runModal(window, [&] {
        findById<wxChoice>(&window, SettingsWindow::DeviceUpdatesChoiceId)->SetSelection(1);
        locationText(&window)->SetValue(wxString::FromUTF8(m_temp / "elsewhere/"));
        click(&window, SettingsWindow::CancelButtonId);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(settings().getDeviceUpdatePolicy(), 0);
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(m_default));
    EXPECT_FALSE(pathExists(m_temp / "elsewhere"));
}

TEST_F(SettingsWindowTest, ServerChoiceOnlyForAccountsWithUpcomingAccess) {
    {
        SettingsWindow window(nullptr);
        EXPECT_EQ(window.FindWindow(SettingsWindow::ServerChoiceId), nullptr);
    }
    // The access flag is set before the second window is built, since the test looks for the
    // control right after construction and expects it to be there already.
    Account::instance().setUpcomingAccess(true);
    SettingsWindow window(nullptr);
    auto* server = findById<wxChoice>(&window, SettingsWindow::ServerChoiceId);
    ASSERT_NE(server, nullptr);
    // The entries follow a fixed order that the tests use by index: 0 is production, 1 is stage
    // and 2 is the test environment. Reordering them would make the server tests choose the wrong
    // one.
    EXPECT_EQ(server->GetSelection(), 0);
    EXPECT_EQ(server->GetString(1), "Stage");
}

TEST_F(SettingsWindowTest, ServerChangeAsksAndEndsWithReset) {
    chooseSdk("7.2.0");
    Account::instance().setUpcomingAccess(true);
    auto chooseStage = [](SettingsWindow& window) {
        findById<wxChoice>(&window, SettingsWindow::ServerChoiceId)->SetSelection(1);
        // A second, unrelated change goes with the server change: No must drop both, Yes must save
        // both.
        findById<wxChoice>(&window, SettingsWindow::SdkUpdatesChoiceId)->SetSelection(1);
    };

    m_answers.script({wxID_NO});
    EXPECT_EQ(pressOk(chooseStage), wxID_ABORT);
    ASSERT_EQ(m_answers.seen().size(), 1u);
    EXPECT_EQ(m_answers.seen()[0].caption, "Confirm server change");
    EXPECT_EQ(m_answers.seen()[0].message,
              "SDK Manager will need to be relaunched for server change to take effect. Continue?");
    EXPECT_EQ(settings().getServerEnvironment(), LocationProduction);
    EXPECT_EQ(settings().getSdkUpdatePolicy(), 0);

    m_answers.script({wxID_YES});
    // A server change ends with wxID_RESET instead of wxID_OK, which lets the caller tell a dialog
    // that calls for a relaunch from an ordinary save.
    EXPECT_EQ(pressOk(chooseStage), wxID_RESET);
    EXPECT_EQ(settings().getServerEnvironment(), LocationStage);
    EXPECT_EQ(settings().getSdkUpdatePolicy(), 1);

    // Choosing the environment already in use is no change.
    m_answers.script({});
    // The window now opens on stage, and OK is pressed without touching the choice. With no answer
    // scripted, the result must be a plain wxID_OK and the count of seen dialogs must stay at two.
    EXPECT_EQ(pressOk(), wxID_OK);
    EXPECT_EQ(m_answers.seen().size(), 2u);
}

TEST_F(SettingsWindowTest, ServerChangeKeepsOnlyACompleteSignInOfTheNewEnvironment) {
    chooseSdk("7.2.0");
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "partial");
        // The sign-in is saved while the test environment is current, and production is then
        // selected again so that the dialog has a real change to make. Without the switch back,
        // choosing entry 2 would be no change and would not end with a reset.
        settings().setServerEnvironment(LocationTest);
        CredentialStore::save(CredentialStore::AccessToken, "test-access");
        // One empty value is enough to make the sign-in partial. The other three are then expected
        // to be cleared too, so that no half sign-in remains after the change.
        CredentialStore::save(CredentialStore::RefreshToken, complete ? "test-refresh" : "");
        CredentialStore::save(CredentialStore::CustomerId, "test-customer");
        CredentialStore::save(CredentialStore::UserName, "Test User");
        settings().setServerEnvironment(LocationProduction);

        Account::instance().setUpcomingAccess(true);
        m_answers.script({wxID_YES});
        EXPECT_EQ(pressOk([](SettingsWindow& window) {
                      findById<wxChoice>(&window, SettingsWindow::ServerChoiceId)->SetSelection(2);
                  }),
                  wxID_RESET);
        // Stops the test if the environment is wrong, because the loads below are meant to read
        // the sign-in of the environment just switched to.
        ASSERT_EQ(settings().getServerEnvironment(), LocationTest);
        EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), complete ? "test-access" : "");
        EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), complete ? "test-customer" : "");
        EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), complete ? "Test User" : "");
        settings().setServerEnvironment(LocationProduction);
    }
}

TEST_F(SettingsWindowTest, RestoreIsEnabledExactlyWhileTheTextIsNotTheDefault) {
    const wxString home = wxString::FromUTF8(m_default);
    struct Case {
        wxString text;
        bool enabled;
    };
    // The cases run in order on one window. Ending with the default text again shows that the
    // button is also switched off after having been on, not just left off at the start.
    const Case cases[] = {
        {home, false},          {home.Left(home.length() - 1), false}, // without the trailing separator
        {home + "  ", false},                                          // trailing blanks do not count
        {home + "Sdks/", true}, {wxString::FromUTF8(m_temp.path()), true}, {home, false}};
    SettingsWindow window(nullptr);
    EXPECT_FALSE(restoreButton(&window)->IsEnabled());
    for (const Case& c : cases) {
        // SetValue sends a text event, which ChangeValue would not, so this takes the same route
        // as typing.
        locationText(&window)->SetValue(c.text);
        EXPECT_EQ(restoreButton(&window)->IsEnabled(), c.enabled) << c.text;
    }

    // A stored custom location opens with Restore enabled.
    settings().setDownloadLocation(wxString::FromUTF8(withSlash(m_temp.path())));
    SettingsWindow custom(nullptr);
    EXPECT_TRUE(restoreButton(&custom)->IsEnabled());
}

TEST_F(SettingsWindowTest, RestoreAndSelectOnlyChangeTheField) {
    const std::string stored = withSlash(m_temp / "stored");
    fs::create_directory(stored);
    settings().setDownloadLocation(wxString::FromUTF8(stored));
    // The native folder chooser cannot be answered from outside; it is checked as it opens and cancelled.
    m_answers.setOtherDialogs([&](wxDialog* dialog) {
        auto* chooser = dynamic_cast<wxDirDialog*>(dialog);
        // wxID_NONE means that this handler has no answer, so the confirmation boxes of the
        // Restore button still take theirs from the script.
        if (!chooser)
            return int(wxID_NONE);
        EXPECT_EQ(chooser->GetName(), "wxDirCtrl");
        EXPECT_EQ(chooser->GetMessage(), "Select Download Location");
        EXPECT_FALSE(chooser->HasFlag(wxCLOSE_BOX));
        return int(wxID_CANCEL);
    });

    SettingsWindow window(nullptr);
    // Three steps on one open dialog: a cancelled chooser and a cancelled Restore both leave the
    // field alone, and a confirmed Restore puts the default text in it and disables the button.
    const int result = runModal(window, [&] {
        click(&window, SettingsWindow::SelectButtonId);
        EXPECT_EQ(locationText(&window)->GetValue(), wxString::FromUTF8(stored));
        EXPECT_TRUE(restoreButton(&window)->IsEnabled());

        m_answers.script({wxID_CANCEL});
        click(&window, SettingsWindow::RestoreButtonId);
        EXPECT_EQ(locationText(&window)->GetValue(), wxString::FromUTF8(stored));
        EXPECT_TRUE(restoreButton(&window)->IsEnabled());

        m_answers.script({wxID_OK});
        click(&window, SettingsWindow::RestoreButtonId);
        EXPECT_EQ(locationText(&window)->GetValue(), wxString::FromUTF8(m_default));
        EXPECT_FALSE(restoreButton(&window)->IsEnabled());
    });
    // OK is not clicked in this run, and neither Select nor Restore closes the dialog, hence
    // wxID_ABORT. The stored location is therefore still the custom one, although the field shows
    // the default.
    EXPECT_EQ(result, wxID_ABORT);
    // The chooser counts as a seen dialog and comes first, so the first Restore question is at
    // index 1.
    ASSERT_EQ(m_answers.seen().size(), 3u);
    EXPECT_EQ(m_answers.seen()[1].caption, "Confirm Restore");
    EXPECT_EQ(m_answers.seen()[1].message, "Restore the SDK file download location to the default location?");
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(stored));
}

TEST_F(SettingsWindowTest, FailedMoveLeavesEverythingWhereItWas) {
    // The current location lacks "Sdks": "Devices" moves, "Sdks" fails, "Devices" comes back.
    chooseSdk("7.2.0");
    // Removed after chooseSdk, so the current SDK and its version are still recorded and the
    // dialog gets past the SDK check to the move itself.
    fs::remove_all(m_default + "Sdks");
    const std::string target = m_temp / "target/";
    EXPECT_EQ(
        pressOk([&](SettingsWindow& window) { locationText(&window)->SetValue(wxString::FromUTF8(target)); }),
        wxID_ABORT);
    EXPECT_EQ(errors(),
              (std::vector<wxString>{"Could not move files to their new location. Restoring moved files "
                                     "to their previous location. Error code: 16777232\nTry closing "
                                     "Visual Studio Code and try again."}));
    // Both ends are checked: the marker is back at the source and no "Devices" folder is left in
    // the target, so the way back was a move as well.
    EXPECT_EQ(readFile(m_default + "Devices/device-a/marker"), "old");
    EXPECT_FALSE(pathExists(target + "Devices"));
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(m_default));
    EXPECT_EQ(settings().getCurrentSdk(), wxString::FromUTF8(m_default + "Sdks/" + kSdkFolder + "/"));
}

TEST_F(SettingsWindowTest, FolderThatCannotBeCreatedIsReportedAndNothingSaved) {
    chooseSdk("7.2.0");
    // A regular file stands where a parent folder would be needed, so creating the target fails
    // whatever the permissions of the user.
    writeFile(m_temp / "a-file", "not a folder");
    const std::string target = m_temp / "a-file/inside/";
    EXPECT_EQ(
        pressOk([&](SettingsWindow& window) { locationText(&window)->SetValue(wxString::FromUTF8(target)); }),
        wxID_ABORT);
    EXPECT_EQ(errors(),
              (std::vector<wxString>{wxString::FromUTF8("Could not create the folder " + target + ".")}));
    EXPECT_TRUE(hasData(m_default, "old"));
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(m_default));
}

TEST_F(SettingsWindowTest, LocationsThatWouldLoseDataAreRefused) {
    chooseSdk("7.2.0");
    // Another spelling of the current folder, and a link to it, are the same folder: nothing moves.
    fs::create_directory_symlink(m_default, m_temp / "link");
    // Neither text equals the stored path, so comparing strings would take them for new locations.
    // Moving there would mean moving each folder onto itself.
    for (const std::string& same : {m_default + "Sdks/../", m_temp / "link/"}) {
        SCOPED_TRACE(same);
        // The answers are all Yes so that a question asked by mistake would be accepted. The data
        // check and the empty list of seen dialogs would then reveal it.
        m_answers.script({wxID_YES, wxID_YES, wxID_YES});
        EXPECT_EQ(pressOk([&](SettingsWindow& window) {
                      locationText(&window)->SetValue(wxString::FromUTF8(same));
                  }),
                  wxID_OK);
        EXPECT_TRUE(hasData(m_default, "old"));
        EXPECT_TRUE(m_answers.seen().empty());
        // OK was accepted, so the plain spelling of the location and the SDK path are put back,
        // and the second pass starts from the same state as the first.
        settings().setDownloadLocation(wxString::FromUTF8(m_default));
        chooseSdk("7.2.0");
    }

    // A folder inside the data folders, and a relative path, are refused with a message.
    for (const std::string& refused : {m_default + "Sdks/inner/", std::string("relative/folder/")}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(pressOk([&](SettingsWindow& window) {
                      locationText(&window)->SetValue(wxString::FromUTF8(refused));
                  }),
                  wxID_ABORT);
        EXPECT_TRUE(hasData(m_default, "old"));
        EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(m_default));
    }
    // One message for each refused location; the two spellings of the current folder added none.
    EXPECT_EQ(errors().size(), 2u);
    EXPECT_FALSE(pathExists(m_default + "Sdks/inner"));
}

} // namespace

TEST_F(SettingsWindowTest, MirrorIsSavedOnlyWhenItIsAnAcceptableAddress) {
    chooseSdk("7.2.0");
    auto mirrorText = [](wxWindow* window) {
        return findById<wxTextCtrl>(window, SettingsWindow::MirrorTextId);
    };
    EXPECT_EQ(pressOk([&](SettingsWindow& window) {
                  // Changed together with the refused address, so the policy check below can show
                  // that the mirror is validated before anything is stored.
                  findById<wxChoice>(&window, SettingsWindow::AppUpdatesChoiceId)->SetSelection(1);
                  mirrorText(&window)->SetValue("http://203.0.113.5/lumora");
              }),
              wxID_ABORT);
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_EQ(settings().getMirror(), "");
    EXPECT_EQ(settings().getAppUpdatePolicy(), 0) << "nothing is saved with a refused mirror";

    EXPECT_EQ(pressOk([&](SettingsWindow& window) {
                  // Blanks at both ends and the final slash are dropped before storing, so the
                  // same address typed in slightly different ways ends up as one stored value.
                  mirrorText(&window)->SetValue(" https://mirror.example.com/lumora/ ");
              }),
              wxID_OK);
    EXPECT_EQ(settings().getMirror(), "https://mirror.example.com/lumora");
    // The field shows the stored address, and emptying it goes back to the maker.
    EXPECT_EQ(pressOk([&](SettingsWindow& window) {
                  // Checked before the field is emptied, while it still holds what the new window
                  // loaded. An empty field is accepted as "no mirror" and not refused as a bad
                  // address.
                  EXPECT_EQ(mirrorText(&window)->GetValue(), "https://mirror.example.com/lumora");
                  mirrorText(&window)->SetValue("");
              }),
              wxID_OK);
    EXPECT_EQ(settings().getMirror(), "");
}
