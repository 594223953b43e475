// The disk side of SDK installation and removal: staging, replacement, leftovers, permissions, sizes,
// and version files.
#include "sdk/SdkStorage.h"
#include "sdk/Sdk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

// Lists one level only, dot names included, so the tests notice hidden staging leftovers.
// Iteration order is unspecified, hence the sort; in byte order '.' comes before letters, so
// hidden names lead in the expected lists.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// lstat describes a link itself, not its target. The mask drops the file type bits and keeps the
// permission, setuid, setgid and sticky bits. Since info starts zeroed, a path that cannot be read
// yields 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(SdkStaging, CommitPutsTheFolderInPlaceAndLeavesNothingHidden) {
    TempDir root;
    SdkStorage storage;
    fs::path staging;
    ASSERT_TRUE(storage.beginStaging(root.path(), "sdk-7.3.0", staging));
    EXPECT_EQ(staging.filename(), ".sdk-7.3.0.partial");
    writeFile((staging / "bin" / "api.db").string(), "7.3.0\n");

    ASSERT_TRUE(storage.commitStaging(root.path(), "sdk-7.3.0"));
    // Comparing the whole listing also proves that the hidden .partial folder is gone, not just
    // that the final one exists.
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"sdk-7.3.0"});
    EXPECT_TRUE(SdkStorage::isInstalled(root / "sdk-7.3.0"));
}

TEST(SdkStaging, AnEarlierInstallationIsReplacedOnlyByACompleteOne) {
    TempDir root;
    writeFile(root / "sdk-7.3.0/bin/api.db", "old");
    // Present in the old tree only: if the commit merged the new files into the old folder instead
    // of replacing it, this file would survive.
    writeFile(root / "sdk-7.3.0/old-only.txt", "old");
    SdkStorage storage;
    fs::path staging;

    // Abandoned halfway: the earlier installation is untouched.
    ASSERT_TRUE(storage.beginStaging(root.path(), "sdk-7.3.0", staging));
    writeFile((staging / "bin" / "api.db").string(), "new");
    // Discarding must also release the folder name, because the same storage stages it again
    // below, and a name still staged is refused.
    storage.discardStaging(root.path(), "sdk-7.3.0");
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"sdk-7.3.0"});
    EXPECT_EQ(readFile(root / "sdk-7.3.0/bin/api.db"), "old");

    // Completed: the new tree replaces the old one whole.
    ASSERT_TRUE(storage.beginStaging(root.path(), "sdk-7.3.0", staging));
    writeFile((staging / "bin" / "api.db").string(), "new");
    ASSERT_TRUE(storage.commitStaging(root.path(), "sdk-7.3.0"));
    EXPECT_EQ(entriesOf(root.path()), std::vector<std::string>{"sdk-7.3.0"});
    EXPECT_EQ(readFile(root / "sdk-7.3.0/bin/api.db"), "new");
    EXPECT_FALSE(pathExists(root / "sdk-7.3.0/old-only.txt"));
}

TEST(SdkStaging, LeftoverCleanupSparesWorkInProgressAndOtherHiddenFolders) {
    TempDir root;
    // Two interrupted leftovers that must go, one hidden folder with neither suffix and one
    // installed folder that must stay.
    writeFile(root / ".sdk-7.1.0.partial/bin/api.db", "interrupted");
    writeFile(root / ".sdk-7.0.0.removing/bin/api.db", "interrupted");
    writeFile(root / ".user-notes/keep.txt", "mine");
    writeFile(root / "sdk-6.0.0/bin/api.db", "installed");
    SdkStorage storage;
    fs::path staging;
    // Its .partial name has the same form as the 7.1.0 leftover, so the name alone cannot decide.
    // What differs is that this staging was begun here and neither committed nor discarded.
    ASSERT_TRUE(storage.beginStaging(root.path(), "sdk-8.0.0", staging));

    storage.removeLeftovers(root.path());

    EXPECT_EQ(entriesOf(root.path()),
              (std::vector<std::string>{".sdk-8.0.0.partial", ".user-notes", "sdk-6.0.0"}));
    // A second installation of the same folder cannot start while one is staged.
    fs::path second;
    EXPECT_FALSE(storage.beginStaging(root.path(), "sdk-8.0.0", second));
}

TEST(SdkStaging, RemovalDeletesLinksNotWhatTheyPointTo) {
    TempDir root;
    TempDir outside;
    writeFile(outside / "precious.txt", "keep");
    writeFile(root / "sdk-7.3.0/bin/api.db", "x");
    // Two link positions: one inside a folder being removed, met while descending, and one that is
    // itself the folder to remove.
    fs::create_directory_symlink(outside.path(), root / "sdk-7.3.0/link-to-outside");
    fs::create_directory_symlink(outside.path(), root / "sdk-linked");
    SdkStorage storage;

    EXPECT_TRUE(storage.removeFolder(root.path(), "sdk-7.3.0"));
    EXPECT_TRUE(storage.removeFolder(root.path(), "sdk-linked"));
    // Removing what does not exist counts as success.
    EXPECT_TRUE(storage.removeFolder(root.path(), "never-installed"));

    EXPECT_TRUE(entriesOf(root.path()).empty());
    EXPECT_EQ(readFile(outside / "precious.txt"), "keep");
}

TEST(SdkFiles, ExecutePermissionReachesEveryFileBelowBinButNoLinkTarget) {
    TempDir root;
    TempDir outside;
    writeFile(outside / "target.sh", "#!/bin/sh\n");
    // Sets the mode explicitly so that the starting point does not depend on the umask of the test
    // run.
    fs::permissions(outside / "target.sh", fs::perms(0644));
    writeFile(root / "bin/tool", "x");
    writeFile(root / "bin/nested/deeper/helper", "x");
    // A shell would split this name at the space and semicolon and run the part in $(...). Taken
    // literally, it is one ordinary file that must gain the permission like the others.
    writeFile(root / "bin/with space;$(touch x)", "x");
    for (const char* file : {"bin/tool", "bin/nested/deeper/helper", "bin/with space;$(touch x)"})
        fs::permissions(root / file, fs::perms(0644));
    // Changing permissions by path normally follows links, so handling this entry like a file
    // would alter target.sh outside the tree.
    fs::create_symlink(outside / "target.sh", root / "bin/link");

    SdkStorage::makeOwnerExecutable(root / "bin");

    // 0644 plus the owner's execute bit 0100 gives 0744; group and others gain nothing.
    for (const char* file : {"bin/tool", "bin/nested/deeper/helper", "bin/with space;$(touch x)"})
        EXPECT_EQ(modeOf(root / file), 0744u) << file;
    // Only the one bit is checked, as the rest of a new directory's mode depends on the umask.
    // Without it the owner could not enter the folder.
    EXPECT_TRUE(modeOf(root / "bin/nested") & S_IXUSR);
    EXPECT_EQ(modeOf(outside / "target.sh"), 0644u);
    EXPECT_FALSE(pathExists(root / "x"));
}

TEST(SdkFiles, FolderSizeCountsRegularFilesOnly) {
    TempDir root;
    TempDir outside;
    writeFile(outside / "big", std::string(5000, 'x'));
    writeFile(root / "bin/api.db", std::string(1000, 'a'));
    writeFile(root / "lib/deep/file", std::string(234, 'b'));
    fs::create_symlink(outside / "big", root / "lib/link");
    fs::create_directory_symlink(outside.path(), root / "lib/dirlink");

    // 1000 + 234 = 1234. Following both links would add 5000 bytes twice and give 11234; the
    // directories' own sizes do not count either.
    EXPECT_EQ(SdkStorage::sizeOf(root.path()), 1234);
    EXPECT_EQ(SdkStorage::sizeOf(root / "missing"), 0);
}

TEST(SdkFiles, FirstLineIsDecodedByItsByteOrderMark) {
    struct Case {
        const char* name;
        // A std::string, because the UTF-16 and binary cases contain zero bytes, at which a plain
        // C string would end.
        std::string bytes;
        std::string expected;
    };
    // The literals are split on purpose: \xBF followed directly by 7 would read as one longer hex
    // escape, and \0 followed by 1 as the octal escape \01. The explicit lengths keep the zero
    // bytes: the utf-16le case is a 2-byte mark plus 7 characters of 2 bytes, 16 in all. Change a
    // text and its length together.
    const Case cases[] = {
        {"plain", "6.4.2\nrest", "6.4.2"},
        {"crlf and blanks", "  6.4.2 \r\nrest", "6.4.2"},
        {"utf-8 mark",
         "\xEF\xBB\xBF"
         "7.0.1\n",
         "7.0.1"},
        {"utf-16le",
         std::string("\xFF\xFE"
                     "7\0.\0"
                     "1\0.\0"
                     "2\0\n\0x\0",
                     16),
         "7.1.2"},
        {"utf-16be",
         std::string("\xFE\xFF\0"
                     "7\0.\0"
                     "1\0.\0"
                     "3\0\n",
                     14),
         "7.1.3"},
        {"binary after the line", std::string("8.0.0\n\0\x01\x02\xFF", 10), "8.0.0"},
        {"empty", "", ""},
    };
    TempDir folder;
    for (const Case& c : cases) {
        // The case name doubles as the file name, so it must be unique and contain no slash.
        const std::string path = folder / c.name;
        writeFile(path, c.bytes);
        EXPECT_EQ(SdkStorage::readFirstLine(path), c.expected) << c.name;
    }
    // A missing file gives the same empty result as an empty one, so the return value does not
    // tell them apart.
    EXPECT_EQ(SdkStorage::readFirstLine(folder / "missing"), "");
}

TEST(SdkFiles, OnlyOnePlainFileNameMayNameAFolder) {
    struct Case {
        const char* file;
        bool usable;
    };
    // The extension is optional, but what remains without it must still be a visible folder name:
    // "...zip" would leave "..", "..zip" would leave "." and ".zip" nothing. Separators, control
    // characters and bytes that are not valid UTF-8 are refused too.
    const Case cases[] = {
        {"sdk-7.3.0.zip", true}, {"sdk", true},          {"", false},
        {"../x.zip", false},     {"a/b.zip", false},     {"/etc/passwd", false},
        {"..", false},           {"...zip", false},      {".zip", false},
        {"..zip", false},        {".hidden.zip", false}, {"x\n.zip", false},
        {"\xFF\xFE.zip", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sdk::isUsableFile(c.file), c.usable) << c.file;
}
