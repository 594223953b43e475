// deleteDirectoryContents on real trees in a temporary folder.
#include "storage/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

// The root is not created beforehand, so this relies on writeFile making missing parent folders.
// Because of that it can also rebuild the tree in a root that is merely empty.
void makeNestedTree(const std::string& root) {
    writeFile(root + "/top.txt", "t");
    writeFile(root + "/.hidden", "h");
    writeFile(root + "/a/b/c/deep.txt", "d");
    writeFile(root + "/a/.config/settings", "s");
    writeFile(root + "/keep/inner/file", "k");
    writeFile(root + "/keeper.txt", "not excluded");
    fs::create_directories(root + "/empty/also-empty");
}

} // namespace

TEST(DeleteDirectoryContents, NestedTreeLeavesOnlyTheEmptyRoot) {
    TempDir temp;
    const std::string root = temp / "root";
    makeNestedTree(root);
    // The folder is named once without and once with a trailing slash. Rebuilding the tree at the
    // end of a pass gives the second deletion something to remove; without it that pass would
    // succeed on an already empty root.
    for (const std::string& spelling : {root, root + "/"}) {
        deleteDirectoryContents(wxString::FromUTF8(spelling), wxArrayString());
        EXPECT_TRUE(fs::is_directory(root)) << spelling;
        EXPECT_TRUE(fs::is_empty(root)) << spelling;
        makeNestedTree(root);
    }
}

TEST(DeleteDirectoryContents, LinksAreRemovedNotFollowed) {
    TempDir temp;
    const std::string root = temp / "root";
    writeFile(temp / "outside/precious.txt", "p");
    writeFile(temp / "outside-file.txt", "q");
    fs::create_directories(root);
    fs::create_directory_symlink(temp / "outside", root + "/to-folder");
    fs::create_symlink(temp / "outside-file.txt", root + "/to-file");
    // This target does not exist. An existence check that follows links would report the link
    // itself as absent and leave it behind, so the root would not be empty.
    fs::create_symlink(temp / "nowhere", root + "/dangling");

    deleteDirectoryContents(wxString::FromUTF8(root), wxArrayString());
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(readFile(temp / "outside/precious.txt"), "p");
    EXPECT_EQ(readFile(temp / "outside-file.txt"), "q");
}

TEST(DeleteDirectoryContents, ExcludedNamesKeepEverythingBelowThem) {
    TempDir temp;
    const std::string root = temp / "root";
    makeNestedTree(root);
    wxArrayString excluded;
    excluded.Add("keep/");
    // Excluded names are relative to the root. Naming one deep file also keeps the folders leading
    // to it, "a/", "a/b/" and "a/b/c/", while their other contents, such as "a/.config/settings",
    // are deleted.
    excluded.Add("a/b/c/deep.txt");

    deleteDirectoryContents(wxString::FromUTF8(root + "/"), excluded);
    // "keeper.txt" only shares the beginning of an excluded name; it goes.
    EXPECT_EQ(listTree(root), (std::set<std::string>{"a/", "a/b/", "a/b/c/", "a/b/c/deep.txt", "keep/",
                                                     "keep/inner/", "keep/inner/file"}));
}

TEST(DeleteDirectoryContents, MissingRootIsLeftAlone) {
    TempDir temp;
    // The folder must not be created as a side effect either.
    deleteDirectoryContents(wxString::FromUTF8(temp / "missing"), wxArrayString());
    EXPECT_FALSE(pathExists(temp / "missing"));
}
