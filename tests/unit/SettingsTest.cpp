// ctest-resource-lock: keyring
// The configuration file and the ".cfg" files of PersistedSettings. Each case starts with HOME pointing at an
// empty folder and a new settings object (support/CaseIsolation.h): the singleton starts from nothing.
#include "core/Clock.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// The settings find the home folder through wxStandardPaths, which needs an application object. These cases
// never reach a keyring: the session bus is pointed at nothing, so the secret store is unusable here (the
// keyring cases are in CredentialStoreTest and CredentialsTest).
class ConsoleApplication : public ::testing::Environment {
public:
    // The bus address is set before wxWidgets starts, so nothing can reach a real session bus
    // first. The application object is registered before wxInitialize, which would otherwise
    // create a plain one of its own.
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        wxApp::SetInstance(new wxAppConsole);
        wxInitialize();
    }
    // Also deletes the wxAppConsole made in SetUp, so nothing else may delete it.
    void TearDown() override { wxUninitialize(); }
};
// The variable exists only so that the registration runs before main. GoogleTest takes ownership
// of the object and runs its SetUp before the first case.
const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

// Called many times within a case, which relies on isolateHome giving the same folder each time.
// The result has no slash at the end, so callers add their own.
std::string dataDirectory() {
    return isolateHome() + "/.Tarvex/Lumora";
}

std::string configText() {
    return readFile(dataDirectory() + "/sdkmanager-config.ini");
}

// What another process reading the configuration file finds under the exact key.
class ConfigOnDisk {
public:
    // The file is parsed once, here, so the object is a snapshot: create it after the writes it
    // should see. Only the local file is named and used, so no system-wide configuration mixes in.
    // The tests only read through it, so its destructor has nothing to write back.
    ConfigOnDisk()
        : m_config(wxEmptyString, wxEmptyString,
                   wxString::FromUTF8(dataDirectory() + "/sdkmanager-config.ini"), wxEmptyString,
                   wxCONFIG_USE_LOCAL_FILE) {
        // wxWidgets expands environment variables in values by default. The "dollar sign" row,
        // whose value contains $HOME and ${USER}, would then not read back as it stands on the
        // disk.
        m_config.SetExpandEnvVars(false);
    }
    bool has(const wxString& key) { return m_config.HasEntry(key); }
    // The marker tells a missing key from one with an empty value.
    wxString read(const wxString& key) { return m_config.Read(key, wxString("<absent>")); }

private:
    wxFileConfig m_config;
};

// HOME is moved before the singleton is touched, because the first access already creates the data
// folder and writes into it.
PersistedSettings& settings() {
    isolateHome();
    return PersistedSettings::instance();
}

} // namespace

TEST(SettingsFiles, FirstAccessCreatesTheDataFolderAndRecordsTheExecutable) {
    const std::string home = isolateHome();
    // Without this check, a folder left from before would let the case pass without the first
    // access creating anything.
    ASSERT_FALSE(pathExists(home + "/.Tarvex"));

    // The two paths are asked for before the settings object is first used, so they must not
    // depend on it. The folder path ends in a slash, unlike dataDirectory().
    EXPECT_EQ(PersistedSettings::defaultDataDirectoryPath(), wxString::FromUTF8(home + "/.Tarvex/Lumora/"));
    EXPECT_EQ(PersistedSettings::configFilePath().GetFullPath(),
              wxString::FromUTF8(home + "/.Tarvex/Lumora/sdkmanager-config.ini"));

    settings();
    EXPECT_TRUE(wxDirExists(wxString::FromUTF8(dataDirectory())));
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable));
    ASSERT_GT(length, 0);
    // readlink adds no terminating zero, so the text is built from the returned length.
    EXPECT_EQ(readFile(dataDirectory() + "/sdkmanager-location.cfg"), std::string(executable, length));
}

TEST(SettingsFiles, WhatEveryStartWritesIsNotWrittenAgainWhenTheFileAlreadySaysIt) {
    // Each write replaces its file (a new inode) and waits for the disk: a start must not pay that for
    // nothing.
    PersistedSettings& s = settings();
    // Makes sure the configuration file exists, so that it has an inode to compare with later.
    s.setCurrentSdk("lumora-sdk-8.0.0");
    // Gives 0 when the file cannot be examined. The two ASSERT_NE checks below rule that out, as
    // otherwise 0 would equal 0 and a missing file would pass for an unchanged one.
    const auto inode = [](const std::string& name) {
        struct stat status {};
        return ::stat((dataDirectory() + "/" + name).c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t location = inode("sdkmanager-location.cfg");
    const ino_t config = inode("sdkmanager-config.ini");
    ASSERT_NE(location, 0u);
    ASSERT_NE(config, 0u);

    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable));
    ASSERT_GT(length, 0);
    // The first access has already written this very text. The call must report success although
    // it leaves the file alone.
    EXPECT_TRUE(s.writeLocationFile(0, wxString::FromUTF8(std::string(executable, length))));
    EXPECT_TRUE(s.deleteLegacyUserName()); // there is none
    EXPECT_EQ(inode("sdkmanager-location.cfg"), location);
    EXPECT_EQ(inode("sdkmanager-config.ini"), config);

    // A different text, or a key that is there, is written as before.
    EXPECT_TRUE(s.writeLocationFile(0, wxString::FromUTF8(std::string(executable, length) + "-moved")));
    // Shows that the inode comparison does notice a real write, so the two equal results above
    // mean something.
    EXPECT_NE(inode("sdkmanager-location.cfg"), location);
    EXPECT_EQ(readFile(dataDirectory() + "/sdkmanager-location.cfg"),
              std::string(executable, length) + "-moved");
}

TEST(SettingsFiles, DownloadLocationDefaultsToTheDataFolderWithItsSeparator) {
    // Nothing has been stored yet, so this is the default and not a saved value.
    EXPECT_EQ(settings().getDownloadLocation(), wxString::FromUTF8(dataDirectory() + "/"));
}

TEST(SettingsFiles, CfgFilesHoldExactlyTheLastValueInUtf8) {
    struct Case {
        const char* file;
        std::function<void(const wxString&)> write;
    };
    PersistedSettings& s = settings();
    // Two of the files can be written in two ways: by their setter and by writeLocationFile, where
    // 0 is the program's own location, 1 the current SDK and 2 the download location. Both ways
    // must leave the same bytes.
    const Case cases[] = {
        {"current-sdk.cfg", [&](const wxString& v) { s.setCurrentSdk(v); }},
        {"sdkmanager-download-location.cfg", [&](const wxString& v) { s.setDownloadLocation(v); }},
        {"sdkmanager-location.cfg", [&](const wxString& v) { s.writeLocationFile(0, v); }},
        {"current-sdk.cfg", [&](const wxString& v) { s.writeLocationFile(1, v); }},
        {"sdkmanager-download-location.cfg", [&](const wxString& v) { s.writeLocationFile(2, v); }},
    };
    // Has to stay longer than the second text: if the file were overwritten without being cut, the
    // tail of this path would remain. Spaces and "ö" check that the text is neither trimmed nor
    // encoded differently.
    const std::string longer = "/home/dev/Lumora Daten/Größe/Sdks/lumora-sdk-7.2.0-2024-05-01-abcdef/";
    const std::string shorter = "/tmp/ö";
    for (const Case& c : cases) {
        c.write(wxString::FromUTF8(longer));
        EXPECT_EQ(readFile(dataDirectory() + "/" + c.file), longer) << c.file;
        // Rewritten whole: nothing of the longer text stays behind, and no line end is added.
        c.write(wxString::FromUTF8(shorter));
        EXPECT_EQ(readFile(dataDirectory() + "/" + c.file), shorter) << c.file;
    }
    EXPECT_EQ(s.getCurrentSdk(), wxString::FromUTF8(shorter));
    EXPECT_EQ(s.getDownloadLocation(), wxString::FromUTF8(shorter));

    // Only 0 to 2 name a file. An index on either side of that range must not put its text into
    // the configuration.
    s.writeLocationFile(3, "nowhere");
    s.writeLocationFile(-1, "nowhere");
    EXPECT_EQ(configText().find("nowhere"), std::string::npos);
}

// Each row stores a value through its setter, reads it from the disk under the literal key, and
// then reads it through the getter. The literal keys matter because files written earlier, and
// other programs, use them: renaming one would lose the stored value.
TEST(SettingsKeys, EveryAccessorRoundTripsUnderItsExactKey) {
    struct Case {
        const char* what;
        std::function<void(PersistedSettings&)> set;
        std::function<wxString(PersistedSettings&)> get;
        wxString key;    // as another reader of the file finds it
        wxString stored; // the text under that key
    };
    const wxString sdkPath = "/home/dev/.Tarvex/Lumora/Sdks/lumora sdk 7.2.0/";
    // Getters of numbers and flags are turned into text, so that one string comparison serves
    // nearly all rows.
    const Case cases[] = {
        {"agreement hash", [](auto& s) { s.setAgreementHash("0123456789ABCDEF0123456789ABCDEF"); },
         [](auto& s) { return s.getAgreementHash(); }, "agreement-hash", "0123456789ABCDEF0123456789ABCDEF"},
        {"current sdk", [](auto& s) { s.setCurrentSdk("/data/Sdks/sdk 1/"); },
         [](auto& s) { return s.getCurrentSdk(); }, "current-sdk", "/data/Sdks/sdk 1/"},
        {"sdk update", [](auto& s) { s.setSdkUpdatePolicy(1); },
         [](auto& s) { return wxString::Format("%d", s.getSdkUpdatePolicy()); }, "sdk-update", "1"},
        {"device update", [](auto& s) { s.setDeviceUpdatePolicy(2); },
         [](auto& s) { return wxString::Format("%d", s.getDeviceUpdatePolicy()); }, "device-update", "2"},
        {"app update", [](auto& s) { s.setAppUpdatePolicy(1); },
         [](auto& s) { return wxString::Format("%d", s.getAppUpdatePolicy()); }, "install-sdk-updates", "1"},
        {"device hash", [](auto& s) { s.setDeviceHash("Orbit 2 Pro", "ABCDEF"); },
         [](auto& s) { return s.getDeviceHash("Orbit 2 Pro"); }, "Orbit 2 Pro-hash", "ABCDEF"},
        {"wizard run", [](auto& s) { s.setWizardRun(); },
         [](auto& s) { return wxString(s.getWizardRun() ? "true" : "false"); }, "wizard-run", "1"},
        {"download location", [](auto& s) { s.setDownloadLocation("/mnt/big disk/lumora/"); },
         [](auto& s) { return s.getDownloadLocation(); }, "download-location", "/mnt/big disk/lumora/"},
        {"server", [](auto& s) { s.setServerEnvironment(LocationTest); },
         [](auto& s) { return wxString::Format("%d", s.getServerEnvironment()); }, "location", "1862049375"},
        // The four SDK keys lose their spaces.
        {"sdk release", [](auto& s) { s.setSdkRelease("lumora sdk 7.3.0", "Beta 2"); },
         [](auto& s) { return s.getSdkRelease("lumora sdk 7.3.0"); }, "lumorasdk7.3.0-release", "Beta 2"},
        {"sdk title", [](auto& s) { s.setSdkTitle("lumora sdk 7.3.0", "Lumora SDK 7.3"); },
         [](auto& s) { return s.getSdkTitle("lumora sdk 7.3.0"); }, "lumorasdk7.3.0-title", "Lumora SDK 7.3"},
        {"sdk version", [](auto& s) { s.setSdkVersion("lumora sdk 7.3.0", "7.3.0"); },
         [](auto& s) { return s.getSdkVersion("lumora sdk 7.3.0"); }, "lumorasdk7.3.0-version", "7.3.0"},
        // The key of a path splits at its last "/": the group is the folder, the entry "-version-from-path".
        {"version from path", [&](auto& s) { s.setSdkVersionFromPath(sdkPath, "7.2.0"); },
         [&](auto& s) { return s.getSdkVersionFromPath(sdkPath); },
         "/home/dev/.Tarvex/Lumora/Sdks/lumorasdk7.2.0/-version-from-path", "7.2.0"},
        // Values read back exactly: no environment variables expanded, outer spaces and backslashes kept.
        {"dollar sign", [](auto& s) { s.setDeviceHash("Lens", " $HOME\\x ${USER} "); },
         [](auto& s) { return s.getDeviceHash("Lens"); }, "Lens-hash", " $HOME\\x ${USER} "},
    };
    for (const Case& c : cases) {
        // The rows share one settings object and one file, so entries pile up; a row must not
        // disturb the keys of another.
        c.set(settings());
        // Opened anew in each round, after the setter, because the snapshot would not show later
        // writes.
        ConfigOnDisk disk;
        EXPECT_EQ(disk.read(c.key), c.stored) << c.what;
        // The flag is stored as "1" but its getter is turned into "true", so the common comparison
        // cannot hold. It is checked after the loop instead.
        if (c.what != std::string("wizard run")) {
            EXPECT_EQ(c.get(settings()), c.stored) << c.what;
        }
    }
    EXPECT_TRUE(settings().getWizardRun());
    // The value was stored for the path with "lumora sdk 7.2.0". The spelling without spaces must
    // find it, since both lead to the same key.
    EXPECT_EQ(settings().getSdkVersionFromPath("/home/dev/.Tarvex/Lumora/Sdks/lumorasdk7.2.0/"), "7.2.0");
}

TEST(SettingsKeys, SdkKeysDropSpacesButDeviceKeysKeepThem) {
    PersistedSettings& s = settings();
    s.setSdkTitle("my sdk", "T");
    s.setDeviceHash("my device", "H");
    s.setFirstSeen("my device");

    ConfigOnDisk disk;
    EXPECT_TRUE(disk.has("mysdk-title"));
    EXPECT_FALSE(disk.has("my sdk-title"));
    EXPECT_TRUE(disk.has("my device-hash"));
    // The space inside the device name stays, also in front of the "-first-seen" ending.
    EXPECT_TRUE(disk.has("my device-first-seen"));
    EXPECT_FALSE(disk.has("mydevice-hash"));
    // Spelled with or without the spaces, it is the same SDK; not so for devices.
    EXPECT_EQ(s.getSdkTitle("m y s d k"), "T");
    EXPECT_EQ(s.getDeviceHash("mydevice"), "");
}

TEST(SettingsKeys, AbsentKeysReadAsTheirDefaults) {
    PersistedSettings& s = settings();
    EXPECT_EQ(s.getAgreementHash(), "");
    EXPECT_EQ(s.getCurrentSdk(), "");
    EXPECT_EQ(s.getSdkUpdatePolicy(), 0);
    EXPECT_EQ(s.getDeviceUpdatePolicy(), 0);
    EXPECT_EQ(s.getAppUpdatePolicy(), 0);
    // An invalid wxDateTime is how "never seen" is reported, so callers must test IsValid before
    // they format the value.
    EXPECT_FALSE(s.getFirstSeen("Orbit").IsValid());
    EXPECT_EQ(s.getDeviceHash("Orbit"), "");
    EXPECT_FALSE(s.getWizardRun());
    EXPECT_EQ(s.getServerEnvironment(), LocationProduction);
    EXPECT_EQ(s.getSdkRelease("sdk"), "");
    EXPECT_EQ(s.getSdkTitle("sdk"), "");
    EXPECT_EQ(s.getSdkVersion("sdk"), "");
    EXPECT_EQ(s.getSdkVersionFromPath("/x/sdk/"), "");
    EXPECT_FALSE(s.getSslNoRevoke());
    // Both start with text so that the check proves they are emptied. Had they started empty, a
    // call that left them alone would pass as well.
    wxString access = "x", refresh = "x";
    s.getLegacyTokens(access, refresh);
    EXPECT_EQ(access, "");
    EXPECT_EQ(refresh, "");
}

TEST(SettingsKeys, StoredServerValuesAndWhatTheyReadAs) {
    struct Case {
        int stored;
        int reads;
    };
    // 604128 is one more than the Stage value: the number must match exactly, not merely be close.
    // Values such as 5 and -1 fall back to Production.
    const Case cases[] = {
        {LocationStage, LocationStage}, {LocationTest, LocationTest}, {0, LocationProduction},
        {5, LocationProduction},        {-1, LocationProduction},     {604128, LocationProduction},
    };
    PersistedSettings& s = settings();
    for (const Case& c : cases) {
        s.setServerEnvironment(c.stored);
        // The number is kept on the disk as given, even when it reads as Production. The fallback
        // belongs to the getter, not the setter.
        EXPECT_EQ(ConfigOnDisk().read("location"), wxString::Format("%d", c.stored));
        EXPECT_EQ(s.getServerEnvironment(), c.reads) << c.stored;
    }
}

TEST(SettingsKeys, DeleteSdkInfoKeepsTheVersionFromPath) {
    PersistedSettings& s = settings();
    s.setSdkRelease("sdk a", "Beta");
    s.setSdkTitle("sdk a", "Title");
    s.setSdkVersion("sdk a", "7.2.0");
    // There is no "/" in this name, so the key stays in the top group as "sdka-version-from-path",
    // next to the three that are deleted.
    s.setSdkVersionFromPath("sdk a", "7.2.0");
    // A second SDK, to show that the deletion is limited to the name it is given.
    s.setSdkTitle("sdk b", "Other");

    s.deleteSdkInfo("sdk a");
    EXPECT_EQ(s.getSdkRelease("sdk a"), "");
    EXPECT_EQ(s.getSdkTitle("sdk a"), "");
    EXPECT_EQ(s.getSdkVersion("sdk a"), "");
    EXPECT_EQ(s.getSdkVersionFromPath("sdk a"), "7.2.0");
    EXPECT_EQ(s.getSdkTitle("sdk b"), "Other");
    // Gone from the disk too, not only from memory.
    ConfigOnDisk disk;
    EXPECT_FALSE(disk.has("sdka-title"));
    // The version from the path must survive on the disk as well as in memory.
    EXPECT_TRUE(disk.has("sdka-version-from-path"));
}

TEST(SettingsKeys, ValuesEditedIntoTheFileAreRead) {
    // "ssl-no-revoke" has no setter, and an older build left its tokens here in clear text.
    writeFile(dataDirectory() + "/sdkmanager-config.ini",
              "ssl-no-revoke=1\n"
              "Tarvex.Lumora.SdkManager.accessToken=old-access\n"
              "Tarvex.Lumora.SdkManager.refreshToken=old-refresh\n"
              "Tarvex.Lumora.SdkManager.userName=old-user\n"
              "location=5\n");
    // The first use of the settings in this case comes after the file is written, so they start
    // from the edited text.
    PersistedSettings& s = settings();
    EXPECT_TRUE(s.getSslNoRevoke());
    // The stored 5 reads as Production, and the legacy entries above carry the production names,
    // so they are the ones found.
    EXPECT_EQ(s.getServerEnvironment(), LocationProduction);
    wxString access, refresh;
    s.getLegacyTokens(access, refresh);
    EXPECT_EQ(access, "old-access");
    EXPECT_EQ(refresh, "old-refresh");

    s.deleteLegacyAccessToken();
    s.deleteLegacyRefreshToken();
    s.deleteLegacyUserName();
    s.getLegacyTokens(access, refresh);
    EXPECT_EQ(access, "");
    EXPECT_EQ(refresh, "");
    // Removed from the disk at once: the clear-text tokens do not wait for some later write.
    const std::string text = configText();
    // The three legacy values all begin with "old-", so one search covers the tokens and the user
    // name.
    EXPECT_EQ(text.find("old-"), std::string::npos) << text;
    // The deletions rewrite the file, and the unrelated entry must come through that.
    EXPECT_NE(text.find("ssl-no-revoke=1"), std::string::npos) << text;
}

TEST(SettingsKeys, FirstSeenIsTheUtcWallClockTime) {
    // 14:07:09 UTC, whatever the local zone.
    const wxDateTime now(5, wxDateTime::Mar, 2024, 14, 7, 9);
    // The fields of "now" are read as UTC and turned into the real moment. In a zone one hour
    // ahead, the clock then stands at 15:07:09 local time, and storing that instead would fail the
    // check below.
    Clock::setNowForTesting([now] { return now.FromTimezone(wxDateTime::UTC); });
    PersistedSettings& s = settings();
    s.setFirstSeen("Orbit 2");
    // Done before the first check, so that a failing ASSERT cannot leave the fixed time in place.
    Clock::reset();

    EXPECT_EQ(ConfigOnDisk().read("Orbit 2-first-seen"), "2024-03-05 14:07:09");
    const wxDateTime seen = s.getFirstSeen("Orbit 2");
    ASSERT_TRUE(seen.IsValid());
    // Format prints local fields, yet the UTC time comes out: the getter hands back the stored
    // digits without shifting them to the local zone. Code that compares the result with a current
    // time must take that into account.
    EXPECT_EQ(seen.Format("%Y-%m-%d %H:%M:%S"), "2024-03-05 14:07:09");
}

TEST(SettingsKeys, UnparsableFirstSeenIsInvalid) {
    // The whole text has to match date and time: a date alone or extra characters after the
    // seconds make it invalid, not partly read.
    writeFile(dataDirectory() + "/sdkmanager-config.ini", "good-first-seen=2023-12-31 23:59:59\n"
                                                          "date-only-first-seen=2023-12-31\n"
                                                          "words-first-seen=yesterday\n"
                                                          "trailing-first-seen=2023-12-31 23:59:59 UTC\n"
                                                          "empty-first-seen=\n");
    PersistedSettings& s = settings();
    // Proves that the file was read at all. Without it, the invalid results below could come from
    // a file that was never loaded.
    EXPECT_EQ(s.getFirstSeen("good").Format("%Y-%m-%d %H:%M:%S"), "2023-12-31 23:59:59");
    // "absent" has no line in the file and must give the same result as text that cannot be
    // parsed.
    for (const char* device : {"date-only", "words", "trailing", "empty", "absent"})
        EXPECT_FALSE(s.getFirstSeen(device).IsValid()) << device;
}

TEST(SettingsKeys, ClearSignInEntriesLeavesPreferencesAndFacts) {
    PersistedSettings& s = settings();
    // Of everything set here, only this entry counts as part of the sign-in and may disappear. The
    // rest are choices of the user or facts about devices and SDKs.
    s.setAgreementHash("0123456789ABCDEF0123456789ABCDEF");
    s.setSdkUpdatePolicy(1);
    s.setDeviceUpdatePolicy(1);
    s.setAppUpdatePolicy(1);
    s.setDeviceHash("Orbit", "H");
    s.setSdkTitle("sdk", "T");
    s.setCurrentSdk("/x/Sdks/sdk/");
    s.setDownloadLocation("/x/");
    s.setWizardRun();

    s.clearSignInEntries();
    EXPECT_EQ(s.getAgreementHash(), "");
    // A new snapshot, because the entry must be gone from the file and not only from memory.
    EXPECT_FALSE(ConfigOnDisk().has("agreement-hash"));
    EXPECT_EQ(s.getSdkUpdatePolicy(), 1);
    EXPECT_EQ(s.getDeviceUpdatePolicy(), 1);
    EXPECT_EQ(s.getAppUpdatePolicy(), 1);
    EXPECT_EQ(s.getDeviceHash("Orbit"), "H");
    EXPECT_EQ(s.getSdkTitle("sdk"), "T");
    EXPECT_EQ(s.getCurrentSdk(), "/x/Sdks/sdk/");
    EXPECT_EQ(s.getDownloadLocation(), "/x/");
    EXPECT_TRUE(s.getWizardRun());
}

TEST(SettingsKeys, ClearSignInEntriesRemovesTheLegacyUserNameOfTheCurrentEnvironmentOnly) {
    // The stored number selects Stage, so of the two user names only the one with the "stage"
    // prefix belongs to the current environment.
    writeFile(dataDirectory() + "/sdkmanager-config.ini",
              "location=604127\n"
              "Tarvex.Lumora.SdkManager.stageUserName=stage-user\n"
              "Tarvex.Lumora.SdkManager.userName=production-user\n");
    PersistedSettings& s = settings();
    s.clearSignInEntries();
    ConfigOnDisk disk;
    EXPECT_FALSE(disk.has("Tarvex.Lumora.SdkManager.stageUserName"));
    EXPECT_TRUE(disk.has("Tarvex.Lumora.SdkManager.userName"));
}

TEST(SettingsKeys, ClearSignInEntriesRecreatesTheDataFolder) {
    PersistedSettings& s = settings();
    // Gives the later clearing an entry to remove.
    s.setAgreementHash("A");
    const std::string folder = dataDirectory();
    // The folder disappears while the settings object is in use. Clearing must bring it back,
    // because later writes need a place for their files.
    std::filesystem::remove_all(folder);
    s.clearSignInEntries();
    EXPECT_TRUE(wxDirExists(wxString::FromUTF8(folder)));
}

TEST(SettingsKeys, WithoutASecretServiceCredentialsAreEmptyAndNeverStoredElsewhere) {
    PersistedSettings& s = settings();
    // The saves report nothing that is checked here: with no bus they must simply have no lasting
    // effect, which the loads below show.
    CredentialStore::save(CredentialStore::AccessToken, "secret-access");
    CredentialStore::save(CredentialStore::RefreshToken, "secret-refresh");
    CredentialStore::save(CredentialStore::CustomerId, "secret-customer");
    CredentialStore::save(CredentialStore::UserName, "secret-user");
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), "");
    // Both ways of clearing must also cope with a missing secret service.
    s.clearSignInEntries();
    CredentialStore::clear();
    // All four values begin with "secret-", so one search shows that none was written to the file
    // as a substitute.
    EXPECT_EQ(configText().find("secret-"), std::string::npos);
}

// Six threads with 40 rounds each leave 240 device hashes and 240 titles. If two writers each
// saved the file from their own older state, some of these 480 entries would be missing at the
// end.
TEST(SettingsConcurrency, WritersOnSeveralThreadsLoseNothing) {
    PersistedSettings& s = settings();
    constexpr int Threads = 6;
    constexpr int Writes = 40;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run. The settings object outlives them all, so a reference is enough.
        workers.emplace_back([&s, t] {
            for (int i = 0; i < Writes; ++i) {
                const wxString device = wxString::Format("Device %d-%d", t, i);
                s.setDeviceHash(device, wxString::Format("hash-%d-%d", t, i));
                s.setSdkTitle(wxString::Format("sdk %d %d", t, i), device);
                // Readers interleave with the writers.
                EXPECT_EQ(s.getDeviceHash(device), wxString::Format("hash-%d-%d", t, i));
                s.getDownloadLocation();
                // Here all threads write the same key, and each call touches two files. Which
                // value ends up last is open, but the files must agree on it.
                s.setCurrentSdk(wxString::Format("/sdk/%d/%d/", t, i));
            }
        });
    }
    // Every writer has to finish before the snapshot is taken, or entries still on their way would
    // look lost.
    for (std::thread& worker : workers)
        worker.join();

    ConfigOnDisk disk;
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < Writes; ++i) {
            EXPECT_EQ(disk.read(wxString::Format("Device %d-%d-hash", t, i)),
                      wxString::Format("hash-%d-%d", t, i));
            // The title key loses its spaces, so thread 3 and round 7 give "sdk37-title". This
            // stays unique only while the thread number has one digit: with more than ten threads,
            // 1 and 11 would share "sdk111-title" with 11 and 1.
            EXPECT_EQ(disk.read(wxString::Format("sdk%d%d-title", t, i)),
                      wxString::Format("Device %d-%d", t, i));
        }
    }
    // The ".cfg" file follows the configuration: both hold the same last value.
    EXPECT_EQ(wxString::FromUTF8(readFile(dataDirectory() + "/current-sdk.cfg")), s.getCurrentSdk());
}

TEST(SettingsConcurrency, WhatAnotherProcessWroteIsReadAndNeverWrittenBack) {
    PersistedSettings& s = settings();
    // Makes this process load and write the file first, so that it holds a state that the
    // replacement then makes outdated.
    s.setMirror("https://first.example");
    // The command line (another process) replaces the file, as every writer of it does, with one more key.
    struct Case {
        const char* name;
        // When false, the write is the first call after the replacement, so the setter itself must
        // notice the new file. When true, a getter has already had the chance.
        bool readFirst; // this process reads a value before its next write
    };
    const Case cases[] = {{"read, then write", true}, {"write at once", false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number changes in each round, "9.9.1" and then "9.9.2", so a value remembered from
        // the first round cannot pass in the second.
        const std::string version = "9.9." + std::to_string(++round);
        const std::string replacement = dataDirectory() + "/other-process.tmp";
        // Appending works because this case stores only keys of the top group: after a group
        // heading, the line would belong to that group. In the second round the key is in the file
        // twice, and the later line is the one expected to count.
        writeFile(replacement, configText() + "sdk-deleted-version=" + version + "\n");
        // The temporary file lies in the same folder because rename cannot cross file systems. It
        // swaps the file in one step, so a reader sees either the old or the new text, never half
        // of it.
        ASSERT_EQ(std::rename(replacement.c_str(), (dataDirectory() + "/sdkmanager-config.ini").c_str()), 0);
        if (c.readFirst) {
            EXPECT_EQ(s.getDeletedSdkVersion(), wxString(version));
        }
        const wxString mirror = wxString::Format("https://mirror-%d.example", round);
        s.setMirror(mirror);
        ConfigOnDisk disk;
        // Writing the mirror must keep the other process's key. Saving the older state from memory
        // would drop it or bring back the earlier version.
        EXPECT_EQ(disk.read("sdk-deleted-version"), wxString(version));
        EXPECT_EQ(disk.read("mirror"), mirror);
        // Asked again after the write: memory must agree with the disk, also in the round that
        // read nothing beforehand.
        EXPECT_EQ(s.getDeletedSdkVersion(), wxString(version));
    }
}
