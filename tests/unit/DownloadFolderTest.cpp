// The program's own folder for temporary downloads: names that stay inside it whatever the server calls
// things, files that go with their owner, and the sweep at start that removes what a killed process left
// while a running transfer keeps its file.
#include "storage/DownloadFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

// TMPDIR points at a fresh folder for the case, so the sweep sees only the case's files.
class DownloadFolderTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TMPDIR", m_temporary.path().c_str(), 1); }

    // Must match the name DownloadFolder builds from TMPDIR and the user id, since the tests
    // inspect and replace that folder directly.
    std::string folder() const { return m_temporary / ("sdkmanager-" + std::to_string(getuid())); }

    TempDir m_temporary;
};

std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

} // namespace

TEST_F(DownloadFolderTest, FilesStayInTheFolderWhateverThePrefixAndGoWithTheirOwner) {
    const std::vector<std::string> prefixes = {
        "Lumora 7.3.0", "../../escape/Lumora", "/absolute/name", "", "..", ".hidden", std::string(300, 'x')};
    for (const std::string& prefix : prefixes) {
        std::string path;
        {
            const auto download = DownloadFolder::create(prefix);
            ASSERT_TRUE(download) << prefix;
            path = utf8(download->path());
            EXPECT_EQ(fs::path(path).parent_path(), fs::path(folder())) << prefix;
            EXPECT_NE(fs::path(path).filename().string()[0], '.') << prefix;
            struct stat status {};
            // lstat does not follow links, so a symbolic link at this path would fail the regular
            // file check.
            ASSERT_EQ(lstat(path.c_str(), &status), 0) << prefix;
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0600u) << prefix;
        }
        EXPECT_FALSE(pathExists(path)) << prefix << ": removed with its owner";
    }
    struct stat status {};
    ASSERT_EQ(lstat(folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    const auto first = DownloadFolder::create("Lumora 7.3.0");
    const auto second = DownloadFolder::create("Lumora 7.3.0");
    EXPECT_NE(first->path(), second->path());
    // The space in the prefix has become an underscore. rfind with position 0 matches only at the
    // start, so this is a prefix test.
    EXPECT_EQ(fs::path(utf8(first->path())).filename().string().rfind("Lumora_7.3.0-", 0), 0u);
}

TEST_F(DownloadFolderTest, StartAfterAKillRemovesTheStrayDownloadButNotARunningOne) {
    // Held until the test ends, so its file still has a living owner when the sweep runs.
    const auto running = DownloadFolder::create("running");
    ASSERT_TRUE(running);
    writeFile(utf8(running->path()), "half of an archive that is still arriving");

    // A process that is killed in the middle of its download, as the user or the system would.
    int ready[2];
    // The child reports its file's path through this pipe, which also tells the parent that the
    // file has been written.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        const auto download = DownloadFolder::create("Lumora 8.1.1");
        const std::string path = download ? utf8(download->path()) : std::string();
        if (download)
            writeFile(path, std::string(1 << 20, 'z'));
        // The newline ends the message. If create failed, only the newline is sent and the
        // parent's check for an empty path stops the test.
        const std::string message = path + "\n";
        (void)!write(ready[1], message.data(), message.size());
        // Keeps the download owned until SIGKILL arrives, which lets no destructor run and so
        // leaves the file on disk.
        pause();
        _exit(0);
    }
    // With the parent's own write end open, read would never see the end of the pipe if the child
    // died before reporting, and the loop would hang.
    close(ready[1]);
    std::string stray;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        stray += c;
    close(ready[0]);
    kill(child, SIGKILL);
    // Waits until the child is really gone, so the sweep cannot find its owner still alive.
    waitpid(child, nullptr, 0);
    ASSERT_FALSE(stray.empty());
    ASSERT_TRUE(pathExists(stray)) << "a kill leaves the file behind";
    writeFile(folder() + "/made-by-an-older-build.zip", "left over");

    // Two files go: the killed child's and the one written by hand, which no download object ever
    // owned.
    EXPECT_EQ(DownloadFolder::removeLeftovers(), 2);
    EXPECT_FALSE(pathExists(stray));
    EXPECT_FALSE(pathExists(folder() + "/made-by-an-older-build.zip"));
    EXPECT_EQ(readFile(utf8(running->path())), "half of an archive that is still arriving");
}

TEST_F(DownloadFolderTest, AFolderThatIsNotSafelyOursIsNotUsed) {
    TempDir elsewhere;
    fs::create_symlink(elsewhere.path(), folder());
    EXPECT_TRUE(DownloadFolder::path().empty());
    EXPECT_FALSE(DownloadFolder::create("Lumora"));
    EXPECT_EQ(DownloadFolder::removeLeftovers(), 0);
    // Nothing was created or removed through the link.
    EXPECT_TRUE(listTree(elsewhere.path()).empty());

    // Removes the link itself, not the folder it points to, to make way for a real directory.
    fs::remove(folder());
    ASSERT_EQ(mkdir(folder().c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, for example 0777 to 0755 under 022, so chmod sets the open
    // permissions the case depends on.
    chmod(folder().c_str(), 0777);
    EXPECT_FALSE(DownloadFolder::create("Lumora")) << "others could write to it";
}
