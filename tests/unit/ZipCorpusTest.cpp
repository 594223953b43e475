// Archives written by real tools (tests/fixtures/zip, made by make-fixtures.sh there), each extracted by
// extractZip and by bsdtar and compared on the set of files and folders and on every file's content.
#include "core/ErrorCode.h"
#include "storage/FileSystem.h"
#include "storage/ZipEntryName.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

const std::string Fixtures = std::string(SDKMANAGER_SOURCE_DIR) + "/tests/fixtures/zip/";

// Path below the root (folders with a trailing "/") to content. bsdtar writes names that are not UTF-8 as
// their bytes; the archive format reads such names as code page 437, so they are compared in that reading.
std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name;
        for (const fs::path& component : fs::relative(entry.path(), root)) {
            const std::string raw = component.string();
            const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
            name += (name.empty() ? "" : "/") +
                    (isValidUtf8(bytes, raw.size()) ? raw : cp437ToUtf8(bytes, raw.size()));
        }
        if (entry.is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = readFile(entry.path().string());
    }
    return tree;
}

std::map<std::string, std::string> extractedBySdkManager(const std::string& archive, const std::string& to) {
    EXPECT_EQ(extractZip(wxString::FromUTF8(archive), wxString::FromUTF8(to)), ErrorCode()) << archive;
    return contents(to);
}

std::map<std::string, std::string> extractedByBsdtar(const std::string& archive, const std::string& to) {
    fs::create_directories(to);
    const std::string command = "bsdtar -xf '" + archive + "' -C '" + to + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return contents(to);
}

} // namespace

TEST(ZipCorpus, EachArchiveExtractsAsBsdtarExtractsIt) {
    ASSERT_EQ(std::system("command -v bsdtar >/dev/null"), 0) << "bsdtar is missing: run scripts/setup";
    struct Case {
        const char* archive;
        // The archive bsdtar extracts for comparison: the same one, or one of the same files that it
        // can read (this version of zip writes -fz archives that bsdtar refuses; see make-fixtures.sh).
        const char* reference;
    };
    const Case cases[] = {
        {"infozip-descriptors.zip", nullptr},
        {"infozip-descriptors-stored.zip", nullptr},
        {"infozip-zip64-descriptors.zip", "infozip-descriptors.zip"},
        {"infozip-streamed-zip64.zip", "infozip-descriptors.zip"},
        {"infozip-stdin-zip64.zip", nullptr},
        {"infozip-utf8-without-flag.zip", nullptr},
        {"jar-deflated.jar", nullptr},
        {"jar-stored.jar", nullptr},
        {"python-streamed-zip64.zip", nullptr},
        {"python-cp437-names.zip", nullptr},
        {"python-cp866-names.zip", nullptr},
        {"python-koi8r-names.zip", nullptr},
        {"python-cp932-names.zip", nullptr},
        {"python-unicode-path-extra.zip", nullptr},
        {"python-msdos-backslashes.zip", nullptr},
        {"python-msdos-folders.zip", nullptr},
        {"python-bzip2.zip", nullptr},
        {"python-lzma.zip", nullptr},
        {"python-zeros-262304.zip", nullptr},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const auto ours = extractedBySdkManager(Fixtures + c.archive, temp / "ours");
        const auto theirs =
            extractedByBsdtar(Fixtures + (c.reference ? c.reference : c.archive), temp / "bsdtar");
        EXPECT_FALSE(ours.empty()) << c.archive;
        EXPECT_EQ(ours, theirs) << c.archive;
    }
}

TEST(ZipCorpus, NamesAndEmptyFilesAsTheToolsWroteThem) {
    // What the comparison above cannot show by itself: the names are the ones the tools were given, the
    // empty files are there, and a name bsdtar changes on purpose stays as the archive has it.
    struct Case {
        const char* archive;
        std::map<std::string, std::string> expected; // a part of the extracted tree
    };
    const Case cases[] = {
        {"infozip-descriptors.zip", {{"sdk/package.marker", ""}, {"sdk/empty-folder/", ""}}},
        {"jar-deflated.jar", {{"package.marker", ""}, {"bin/tool", "#!/bin/sh\necho lumora\n"}}},
        {"python-cp437-names.zip", {{"Größe/Straße.txt", "cp437\n"}}},
        {"python-unicode-path-extra.zip", {{"File 2 - ö.txt", "unicode path\n"}}},
        {"python-msdos-backslashes.zip", {{"arc/test/file.txt", "dos\n"}, {"arc/top.txt", "top\n"}}},
        {"infozip-utf8-without-flag.zip", {{"utf8/Größe ö.txt", "grün\n"}}},
        // bsdtar drops "c:" as if it were a drive; on Linux it is part of an ordinary name.
        {"python-colon-name.zip", {{"c:d.txt", "colon\n"}}},
        {"python-msdos-folders.zip", {{"def/", ""}, {"def/foo", "foo\n"}, {"jkl/", ""}}},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const auto ours = extractedBySdkManager(Fixtures + c.archive, temp / "ours");
        for (const auto& [path, content] : c.expected) {
            const auto found = ours.find(path);
            ASSERT_NE(found, ours.end()) << c.archive << ": " << path;
            EXPECT_EQ(found->second, content) << c.archive << ": " << path;
        }
    }
}
