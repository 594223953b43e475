// extractZip with archives built in the test: ordinary trees, the failure codes, and hostile entries that
// must not write anything outside the destination.
#include "core/ErrorCode.h"
#include "storage/FileSystem.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

class ExtractZipTest : public ::testing::Test {
protected:
    // The destination is a folder inside the sandbox, so anything escaping it is seen there.
    std::string sandbox() const { return m_temp.path(); }
    std::string destination() const { return m_temp / "dest"; }
    std::string archive() const { return m_temp / "archive.zip"; }

    ErrorCode extract(const ZipBuilder& zip) {
        zip.writeTo(archive());
        return extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination()));
    }
    // What the sandbox holds besides the archive and the destination.
    std::set<std::string> outside() const {
        std::set<std::string> paths = listTree(sandbox());
        paths.erase("archive.zip");
        std::set<std::string> result;
        for (const std::string& path : paths)
            if (path != "dest/" && path.rfind("dest/", 0) != 0)
                result.insert(path);
        return result;
    }

private:
    TempDir m_temp;
};

} // namespace

TEST_F(ExtractZipTest, DirectoryEntriesNestedFilesAndTopLevelFiles) {
    ZipBuilder zip;
    zip.directory("a/")
        .file("a/b.txt", "bee")
        .file("c.txt", std::string(100000, 'c'))
        .file("deep/er/still/d.bin", std::string("\0\1\2\3", 4), ZipBuilder::Method::Stored)
        .directory("empty/");
    EXPECT_EQ(extract(zip), ErrorCode());
    EXPECT_EQ(listTree(destination()),
              (std::set<std::string>{"a/", "a/b.txt", "c.txt", "deep/", "deep/er/", "deep/er/still/",
                                     "deep/er/still/d.bin", "empty/"}));
    EXPECT_EQ(readFile(destination() + "/a/b.txt"), "bee");
    EXPECT_EQ(readFile(destination() + "/c.txt"), std::string(100000, 'c'));
    EXPECT_EQ(readFile(destination() + "/deep/er/still/d.bin"), std::string("\0\1\2\3", 4));
}

TEST_F(ExtractZipTest, ArchivesOfTheToolkitsOwnWriterExtract) {
    {
        wxFileOutputStream file(wxString::FromUTF8(archive()));
        wxZipOutputStream out(file);
        out.PutNextDirEntry("sdk/bin");
        out.PutNextEntry("sdk/bin/tool");
        out.Write("#!/bin/sh\n", 10);
        out.PutNextEntry(wxString::FromUTF8("sdk/Größe.txt"));
        out.Write("x", 1);
        ASSERT_TRUE(out.Close());
    }
    ASSERT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())), ErrorCode());
    EXPECT_EQ(readFile(destination() + "/sdk/bin/tool"), "#!/bin/sh\n");
    EXPECT_EQ(readFile(destination() + "/sdk/Größe.txt"), "x");
}

TEST_F(ExtractZipTest, DeflatedEntriesWhoseSizesFollowTheirData) {
    // As streaming archivers write them. (The toolkit's reader cannot read stored entries written this way,
    // so archivers do not write them.)
    ZipBuilder zip;
    zip.sizesAfterData().directory("a/").file("a/one.txt", std::string(70000, '1')).file("two.txt", "2");
    EXPECT_EQ(extract(zip), ErrorCode());
    EXPECT_TRUE(readFile(destination() + "/a/one.txt") == std::string(70000, '1'));
    EXPECT_EQ(readFile(destination() + "/two.txt"), "2");
}

TEST_F(ExtractZipTest, ExistingFilesAreReplacedWhole) {
    writeFile(destination() + "/a.txt", std::string(5000, 'o'));
    EXPECT_EQ(extract(ZipBuilder().file("a.txt", "new")), ErrorCode());
    EXPECT_EQ(readFile(destination() + "/a.txt"), "new");
}

TEST_F(ExtractZipTest, ZeroLengthEntryFailsAfterKeepingTheEntriesBeforeIt) {
    ZipBuilder zip;
    zip.file("first.txt", "1").file("empty.txt", "").file("after.txt", "3");
    EXPECT_EQ(extract(zip), ErrorCode(ExtractCopyFailed));
    EXPECT_EQ(readFile(destination() + "/first.txt"), "1");
    EXPECT_FALSE(pathExists(destination() + "/after.txt"));
}

TEST_F(ExtractZipTest, WhatIsNotAnArchiveIsAnEmptyArchive) {
    struct Case {
        const char* what;
        std::string content; // nullptr-like: no file at all when "missing"
    };
    const Case cases[] = {
        {"text", "this is not a zip archive\n"},
        {"empty file", ""},
        {"no entries", ZipBuilder().bytes()},
    };
    for (const Case& c : cases) {
        writeFile(archive(), c.content);
        EXPECT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())),
                  ErrorCode(ExtractEmptyArchive))
            << c.what;
    }
    EXPECT_EQ(extractZip(wxString::FromUTF8(sandbox() + "/missing.zip"), wxString::FromUTF8(destination())),
              ErrorCode(ExtractEmptyArchive));
}

TEST_F(ExtractZipTest, HostileEntriesWriteNothingOutsideTheDestination) {
    struct Case {
        const char* what;
        ZipBuilder zip;
        std::set<std::string> inside; // what the destination holds afterwards
    };
    const Case cases[] = {
        {"parent", ZipBuilder().file("../escaped.txt", "x"), {}},
        {"parent in the middle", ZipBuilder().file("a/../../escaped.txt", "x"), {}},
        {"parent of a folder", ZipBuilder().directory("../escaped/"), {}},
        {"absolute", ZipBuilder().file(sandbox() + "/escaped.txt", "x"), {}},
        {"absolute folder", ZipBuilder().directory(sandbox() + "/escaped/"), {}},
        {"backslash root", ZipBuilder().file("\\escaped.txt", "x"), {}},
        {"drive", ZipBuilder().file("C:escaped.txt", "x"), {}},
        // A link to the outside, then a file meant to be written through it: the link is never made, so
        // the file lands in a real folder inside the destination.
        {"link then file",
         ZipBuilder().symlink("link", sandbox()).file("link/escaped.txt", "x"),
         {"link/", "link/escaped.txt"}},
        {"link to a file", ZipBuilder().symlink("escaped.txt", sandbox() + "/escaped.txt"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract(c.zip), ErrorCode()) << c.what;
        EXPECT_EQ(outside(), std::set<std::string>{}) << c.what;
        EXPECT_EQ(listTree(destination()), c.inside) << c.what;
        fs::remove_all(destination());
        for (const std::string& path : outside())
            fs::remove_all(sandbox() + "/" + path);
    }
}

TEST_F(ExtractZipTest, SkippedEntriesDoNotStopTheOthers) {
    ZipBuilder zip;
    zip.file("before.txt", "b").file("../escaped.txt", "x").symlink("link", "/etc").file("after.txt", "a");
    EXPECT_EQ(extract(zip), ErrorCode());
    EXPECT_EQ(listTree(destination()), (std::set<std::string>{"after.txt", "before.txt"}));
}

TEST_F(ExtractZipTest, LinksStoredByTheCommonArchiverAreSkippedAlsoInZip64) {
    const std::string source = sandbox() + "/source";
    writeFile(source + "/sdk/bin/tool", "tool");
    fs::create_directory_symlink(sandbox(), source + "/sdk/outside");
    fs::create_symlink("bin/tool", source + "/sdk/alias");
    struct Case {
        const char* what;
        const char* options;
    };
    const Case cases[] = {{"plain", "-q -r -y"}, {"zip64", "-q -r -y -fz"}};
    for (const Case& c : cases) {
        fs::remove(archive());
        const std::string command = "cd '" + source + "' && zip " + c.options + " '" + archive() + "' sdk";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())), ErrorCode())
            << c.what;
        EXPECT_EQ(listTree(destination()), (std::set<std::string>{"sdk/", "sdk/bin/", "sdk/bin/tool"}))
            << c.what;
        fs::remove_all(destination());
    }
}

TEST_F(ExtractZipTest, AnArchiveBehindAPrefixStillHasItsLinksRecognised) {
    // Data before the archive (a self-extractor's stub) shifts every offset.
    const std::string zip =
        ZipBuilder().file("a.txt", "a").symlink("link", "/etc").file("b.txt", "b").bytes();
    writeFile(archive(), std::string(1000, '#') + zip);
    EXPECT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())), ErrorCode());
    EXPECT_EQ(listTree(destination()), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ExtractZipTest, ALinkAlreadyAtTheTargetIsReplacedNotWrittenThrough) {
    writeFile(sandbox() + "/victim.txt", "keep");
    fs::create_directories(destination());
    fs::create_symlink(sandbox() + "/victim.txt", destination() + "/a.txt");
    EXPECT_EQ(extract(ZipBuilder().file("a.txt", "new")), ErrorCode());
    EXPECT_EQ(readFile(sandbox() + "/victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(destination() + "/a.txt"));
    EXPECT_EQ(readFile(destination() + "/a.txt"), "new");
}

TEST_F(ExtractZipTest, DamagedArchivesFail) {
    const std::string good =
        ZipBuilder().file("one.txt", std::string(3000, '1')).file("two.txt", "2").bytes();
    struct Case {
        const char* what;
        std::string bytes;
        ErrorCode expected;
    };
    std::string flipped = good;
    flipped[40] ^= 0x55; // inside the first entry's compressed data
    const size_t secondEntry = good.find("PK\x03\x04", 4);
    const Case cases[] = {
        {"bad data", flipped, ErrorCode(ExtractCopyFailed)},
        // Without its central directory the archive has no entries the reader will trust.
        {"cut between entries", good.substr(0, secondEntry + 10), ErrorCode(ExtractEmptyArchive)},
        {"cut before the directory", good.substr(0, good.find("PK\x01\x02")), ErrorCode(ExtractEmptyArchive)},
        {"cut inside the first entry", good.substr(0, 45), ErrorCode(ExtractEmptyArchive)},
    };
    for (const Case& c : cases) {
        writeFile(archive(), c.bytes);
        EXPECT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())), c.expected)
            << c.what;
        fs::remove_all(destination());
    }
}

TEST_F(ExtractZipTest, FolderThatCannotBeMadeFails) {
    // A file stands where the entry needs a folder.
    writeFile(destination() + "/a", "file");
    EXPECT_EQ(extract(ZipBuilder().file("a/b.txt", "x")), ErrorCode(ExtractCreateDirFailed));
}

TEST_F(ExtractZipTest, FileThatCannotBeCreatedFails) {
    // A folder stands where the entry's file goes.
    fs::create_directories(destination() + "/a.txt");
    EXPECT_EQ(extract(ZipBuilder().file("a.txt", "x")), ErrorCode(ExtractCreateFileFailed));
}
