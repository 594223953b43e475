// Folder functions and the plain-name check. No application object here: the settings find the home folder
// the way the toolkit would.
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

// Checks the paths built below a data root and which strings pass as a single file name. The tests
// that depend on the user's home call isolateHome first and build their expected paths from the
// string it returns, while the others hand in a root or a name directly. Expected folders end in a
// slash, because that is how wxFileName writes a path that is a directory.
TEST(FileSystemFolders, DataFolderIsInTheHomeFolder) {
    const std::string home = isolateHome();
    EXPECT_EQ(PersistedSettings::defaultDataDirectoryPath(), wxString::FromUTF8(home + "/.Tarvex/Lumora/"));
    EXPECT_TRUE(PersistedSettings::defaultDataDirectory().IsDir());
}

TEST(FileSystemFolders, FoldersOfARoot) {
    struct Case {
        wxFileName (*function)(const wxString&);
        const char* root;
        const char* expected;
    };
    const Case cases[] = {
        {devicesDirectory, "/data/lumora/", "/data/lumora/Devices/"},
        {sdksDirectory, "/data/lumora", "/data/lumora/Sdks/"},
        {fontsDirectory, "/data/with space/", "/data/with space/Fonts/"},
    };
    for (const Case& c : cases) {
        const wxFileName folder = c.function(c.root);
        // IsDir looks only at the form of the name, not at the disk, so /data/lumora need not
        // exist.
        EXPECT_TRUE(folder.IsDir()) << c.expected;
        EXPECT_EQ(folder.GetFullPath(), c.expected);
    }
}

TEST(FileSystemFolders, DeviceAndSdkFoldersFollowTheDownloadLocation) {
    const std::string home = isolateHome();
    PersistedSettings& settings = PersistedSettings::instance();
    const std::string data = home + "/.Tarvex/Lumora/";
    EXPECT_EQ(deviceDirectory("Orbit 2 Pro").GetFullPath(),
              wxString::FromUTF8(data + "Devices/Orbit 2 Pro/"));

    // The folder functions take no root and follow the shared settings, so the default has to be
    // checked before this call changes it.
    settings.setDownloadLocation("/mnt/lumora/");
    struct Case {
        const char* archive;
        const char* folder;
    };
    const Case cases[] = {
        {"lumora-sdk-7.2.0.zip", "/mnt/lumora/Sdks/lumora-sdk-7.2.0/"},
        {"sdk.tar.zip", "/mnt/lumora/Sdks/sdk.tar/"}, // only the last extension goes
        {"sdk-without-dot", "/mnt/lumora/Sdks/sdk-without-dot/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdkDirectory(c.archive).GetFullPath(), c.folder) << c.archive;
    EXPECT_EQ(deviceDirectory("Orbit").GetFullPath(), "/mnt/lumora/Devices/Orbit/");
}

TEST(FileSystemNames, PlainFileNames) {
    struct Case {
        wxString name;
        bool plain;
    };
    // The name with a NUL needs its length of 3; without it the string would end at the NUL and
    // become the plain name "a".
    const Case cases[] = {
        {"lumora-sdk-7.2.0.zip", true},
        {"Orbit 2 Pro", true},
        {wxString::FromUTF8("Größe ✓"), true},
        {".hidden", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/etc", false},
        {"../x", false},
        {"x/", false},
        {wxString("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name.utf8_string();
}
