// extractZip with archives built in the test: ordinary trees, the forms real archivers write (sizes after
// the data, Zip64, padding, names in other encodings), the failure codes and which entry decides them,
// hostile entries that must not write anything outside the destination, and crafted offsets and sizes.
#include "core/ErrorCode.h"
#include "storage/FileSystem.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

// Each test gets a fixture object of its own, and with it its own sandbox. Cases looped over
// inside one test share that sandbox, which is why the loops clear the destination after each
// case: files left from one case could otherwise make the next one pass or fail.
class ExtractZipTest : public ::testing::Test {
protected:
    // The destination is a folder inside the sandbox, so anything escaping it is seen there.
    std::string sandbox() const { return m_temp.path(); }
    // Just a path; the folder is there once an extraction or a test makes it. Tests can thus take
    // its absence as proof that nothing was written.
    std::string destination() const { return m_temp / "dest"; }
    std::string archive() const { return m_temp / "archive.zip"; }

    ErrorCode extract(const ZipBuilder& zip) { return extract(zip.bytes()); }
    // The bytes as the archive, extracted into the destination.
    ErrorCode extract(const std::string& bytes) {
        // Takes the place of the previous case's archive. The destination is left as it is, so
        // tests can put files, folders or links there before extracting.
        writeFile(archive(), bytes);
        return extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination()));
    }
    // What the sandbox holds besides the archive and the destination.
    std::set<std::string> outside() const {
        // Paths are relative to the sandbox and folders end in a slash, so the destination itself
        // shows up as "dest/".
        std::set<std::string> paths = listTree(sandbox());
        paths.erase("archive.zip");
        std::set<std::string> result;
        // With start position 0, rfind can match only at the beginning, which makes it a prefix
        // test. "dest/a.txt" is dropped, while a neighbour such as "dest2/a.txt" is kept and
        // reported.
        for (const std::string& path : paths)
            if (path != "dest/" && path.rfind("dest/", 0) != 0)
                result.insert(path);
        return result;
    }

private:
    TempDir m_temp;
};

// Overwrites a little-endian field of the archive.
void patch(std::string& bytes, size_t at, std::uint64_t value, int width) {
    // Lowest byte first: 0x0801 with width 2 is written as 01 08. The field must lie wholly inside
    // the string, since operator[] does not check the range, and the length of the archive stays
    // unchanged.
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Finds the n-th central directory header, counted from 0, by its signature. Tests add field
// offsets to the result, such as 20 for the compressed size or 42 for the position of the local
// header. The search runs over raw bytes, so it relies on the entries' data not containing the
// signature by chance.
size_t centralEntry(const std::string& bytes, int n = 0) {
    size_t at = bytes.find("PK\x01\x02");
    // Each round resumes 4 bytes on, past the signature just found; without that step the same
    // header would be found again. For n = 1 the loop runs once and gives the second entry.
    while (n-- > 0)
        at = bytes.find("PK\x01\x02", at + 4);
    return at;
}

std::string little32(std::uint32_t value) {
    std::string out(4, '\0');
    patch(out, 0, value, 4);
    return out;
}

// An Info-ZIP Unicode Path extra field for the stored name.
std::string unicodePath(const std::string& storedName, const std::string& utf8Name,
                        std::uint32_t crcXor = 0) {
    // The field carries a checksum of the stored name, by which a reader can tell whether the
    // UTF-8 name still belongs to it. A non-zero crcXor spoils that checksum and so makes a field
    // that seems to describe another name.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size())));
    // One version byte, the checksum in 4 bytes, then the UTF-8 name up to the end of the field,
    // without a terminator.
    return std::string(1, '\1') + little32(crc ^ crcXor) + utf8Name;
}

// Text that deflates like source code but still takes a while to inflate.
std::string largeText(size_t size) {
    std::string text;
    text.reserve(size);
    // The multiplier scatters the numbers, so the lines differ and do not shrink to almost
    // nothing: 0 is followed by 2654435761. The product is unsigned and wraps at 2^32, and the
    // text is the same on every run.
    for (std::uint32_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i * 2654435761u) + " of a large entry\n";
    // The loop stops at or past the wanted size, so the last line is cut to give exactly that many
    // bytes.
    text.resize(size);
    return text;
}

} // namespace

// The folders "deep/", "deep/er/" and "deep/er/still/" have no entries of their own and must be
// made for the file in them, whereas "empty/" exists only through its entry.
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
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(readFile(destination() + "/deep/er/still/d.bin"), std::string("\0\1\2\3", 4));
}

// Checks the reader against an archive from an independent writer, so that a mistake shared by
// ZipBuilder and extractZip does not go unseen.
TEST_F(ExtractZipTest, ArchivesOfTheToolkitsOwnWriterExtract) {
    {
        // The inner block ends the life of both streams before the archive is read. The zip stream
        // is declared last and thus destroyed first, while the file it writes to still exists.
        wxFileOutputStream file(wxString::FromUTF8(archive()));
        wxZipOutputStream out(file);
        out.PutNextDirEntry("sdk/bin");
        out.PutNextEntry("sdk/bin/tool");
        out.Write("#!/bin/sh\n", 10);
        out.PutNextEntry(wxString::FromUTF8("sdk/Größe.txt"));
        out.Write("x", 1);
        // Close writes the central directory, so its failure would leave no readable archive, and
        // the test stops here.
        ASSERT_TRUE(out.Close());
    }
    ASSERT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())), ErrorCode());
    EXPECT_EQ(readFile(destination() + "/sdk/bin/tool"), "#!/bin/sh\n");
    EXPECT_EQ(readFile(destination() + "/sdk/Größe.txt"), "x");
}

TEST_F(ExtractZipTest, SizesAfterTheDataZip64RecordsAndPaddingBetweenEntries) {
    // Sizes and offsets come from the central directory, whatever the local header defers.
    const auto tree = [](ZipBuilder zip) {
        // The builder comes in by value with its layout options already set, so each case adds the
        // same three entries to a builder of its own and differs in layout alone.
        return zip.directory("a/")
            .file("a/one.txt", std::string(70000, '1'))
            .file("two.txt", "2", ZipBuilder::Method::Stored)
            .file("three.bin", std::string(300000, '3'), ZipBuilder::Method::Stored);
    };
    struct Case {
        const char* what;
        ZipBuilder zip;
    };
    const Case cases[] = {
        {"sizes after the data", tree(ZipBuilder().sizesAfterData())},
        {"zip64 end records", tree(ZipBuilder().zip64())},
        {"zip64 with sizes after the data", tree(ZipBuilder().zip64().sizesAfterData())},
        {"padding between entries", tree(ZipBuilder().padding(100))},
        {"all of these", tree(ZipBuilder().zip64().sizesAfterData().padding(7))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract(c.zip), ErrorCode()) << c.what;
        EXPECT_EQ(listTree(destination()), (std::set<std::string>{"a/", "a/one.txt", "three.bin", "two.txt"}))
            << c.what;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing 70,000 characters; the short
        // file below can use EXPECT_EQ.
        EXPECT_TRUE(readFile(destination() + "/a/one.txt") == std::string(70000, '1')) << c.what;
        EXPECT_EQ(readFile(destination() + "/two.txt"), "2") << c.what;
        EXPECT_TRUE(readFile(destination() + "/three.bin") == std::string(300000, '3')) << c.what;
        // Every case expects the same tree, so without this a later case could pass on files that
        // an earlier one left behind.
        fs::remove_all(destination());
    }
}

TEST_F(ExtractZipTest, ExistingFilesAreReplacedWhole) {
    // Longer than its replacement on purpose: writing 3 bytes over the old 5,000 without cutting
    // the file would leave "new" followed by 4,997 old bytes.
    writeFile(destination() + "/a.txt", std::string(5000, 'o'));
    EXPECT_EQ(extract(ZipBuilder().file("a.txt", "new")), ErrorCode());
    EXPECT_EQ(readFile(destination() + "/a.txt"), "new");
}

TEST_F(ExtractZipTest, ZeroLengthEntriesAreEmptyFiles) {
    // SDKs ship empty marker files: an empty entry is an empty file, stored or deflated.
    ZipBuilder zip;
    // The entries on either side show that the reader keeps its place around the empty ones. The
    // two markers differ in the archive: a stored empty entry has no data at all, while a deflated
    // one still holds a short compressed stream.
    zip.file("first.txt", "1")
        .file("stored.marker", "", ZipBuilder::Method::Stored)
        .file("deflated.marker", "")
        .file("after.txt", "3");
    EXPECT_EQ(extract(zip), ErrorCode());
    EXPECT_EQ(listTree(destination()),
              (std::set<std::string>{"after.txt", "deflated.marker", "first.txt", "stored.marker"}));
    EXPECT_EQ(readFile(destination() + "/stored.marker"), "");
    EXPECT_EQ(readFile(destination() + "/deflated.marker"), "");
    EXPECT_EQ(readFile(destination() + "/after.txt"), "3");
}

TEST_F(ExtractZipTest, TheFirstFailingEntryInArchiveOrderDecides) {
    // Entries are extracted on several threads: a large damaged entry early on is still inflating while
    // later entries are written. Whatever the timing, the result is that of a front to back extraction:
    // the first failing entry's code, the entries before it on disk, nothing of the entries after it.
    const std::string large = largeText(4 << 20);
    // Spreads small files over seven folders: f0 and f7 go to later/0, f6 to later/6. Not even one
    // of these folders may remain after an earlier entry has failed.
    const auto later = [](ZipBuilder& zip, int count) {
        for (int i = 0; i < count; ++i)
            zip.file("later/" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", "later");
    };
    struct Case {
        const char* what;
        std::function<void(ZipBuilder&)> build;
        ErrorCode expected;
        // The exact tree after the failure. It includes "blocked", which the test puts there
        // itself, and for damaged data the failing entry's own file, because its output is already
        // on disk when the checksum turns out wrong.
        std::set<std::string> left;
    };
    const Case cases[] = {
        {"a damaged large entry",
         [&](ZipBuilder& zip) {
             // wrongChecksum applies to the entry added just before it, here large.txt. Its 4 MiB
             // keep one thread busy while the 300 short entries behind it are ready for the
             // others.
             zip.file("first.txt", "1").file("large.txt", large).wrongChecksum();
             later(zip, 300);
         },
         ErrorCode(ExtractArchiveDamaged),
         {"blocked", "first.txt", "large.txt"}},
        {"a damaged large entry before a folder that cannot be made",
         [&](ZipBuilder& zip) {
             // The folder failure further back can come up long before the checksum of the large
             // entry is known. The earlier entry must still decide, so the result is
             // ExtractArchiveDamaged and not ExtractCreateDirFailed.
             zip.file("large.txt", large).wrongChecksum();
             later(zip, 100);
             zip.file("blocked/x.txt", "x");
             later(zip, 100);
         },
         ErrorCode(ExtractArchiveDamaged),
         {"blocked", "large.txt"}},
        {"a folder that cannot be made before a damaged entry",
         [&](ZipBuilder& zip) {
             // The reverse order: now the folder failure comes first in the archive, so its code
             // wins and large.txt must not be left, even if a thread has already begun it.
             zip.file("first.txt", "1").file("blocked/x.txt", "x").file("large.txt", large).wrongChecksum();
             later(zip, 100);
         },
         ErrorCode(ExtractCreateDirFailed),
         {"blocked", "first.txt"}},
    };
    for (const Case& c : cases) {
        // Written anew for every case, since clearing the destination at the end of the loop
        // removes it too.
        writeFile(destination() + "/blocked", "a file where a folder should go");
        ZipBuilder zip;
        c.build(zip);
        EXPECT_EQ(extract(zip), c.expected) << c.what;
        EXPECT_EQ(listTree(destination()), c.left) << c.what;
        fs::remove_all(destination());
    }
}

// Entries that clash with each other in one archive give ExtractArchiveUnusable. Compare the later
// tests where a file or folder already on disk is in the way: those give ExtractCreateDirFailed or
// ExtractCreateFileFailed.
TEST_F(ExtractZipTest, EntriesThatTouchTheSamePathEndAsFrontToBack) {
    struct Case {
        const char* what;
        ZipBuilder zip;
        ErrorCode expected;
        std::set<std::string> tree;
    };
    // In the first row the early a.txt is 1 MiB and the later one 4 bytes, so threads working
    // without regard to order would likely finish the large one last and leave the wrong content.
    // In the failing rows the entries before the clash stay and those after it, such as z.txt, do
    // not. For names that are too long, not even the parent folder "dir/" may be left.
    const Case cases[] = {
        {"the same file twice",
         ZipBuilder().file("a.txt", largeText(1 << 20)).file("b.txt", "b").file("a.txt", "last"),
         ErrorCode(),
         {"a.txt", "b.txt"}},
        {"a file, then a folder of that name",
         ZipBuilder().file("x", "file").file("x/y.txt", "y"),
         ErrorCode(ExtractArchiveUnusable),
         {"x"}},
        // Names that sort between "x" and "x/y.txt" byte by byte must not hide the clash.
        {"a file, names that sort between, then a folder of that name",
         ZipBuilder().file("x", largeText(1 << 20)).file("x.txt", "t").file("x-1", "1").file("x/y.txt", "y"),
         ErrorCode(ExtractArchiveUnusable),
         {"x", "x-1", "x.txt"}},
        {"a folder entry, then a file of that name",
         ZipBuilder().file("a.txt", "a").directory("x/").file("x", "file").file("z.txt", "z"),
         ErrorCode(ExtractArchiveUnusable),
         {"a.txt", "x/"}},
        // A clash is the archive's fault: a name the file system cannot hold is too.
        {"a name of 300 bytes",
         ZipBuilder().file("a.txt", "a").file("dir/" + std::string(300, 'n'), "long").file("z.txt", "z"),
         ErrorCode(ExtractArchiveUnusable),
         {"a.txt"}},
        {"a path of 5,000 bytes",
         [] {
             // Each part is 200 bytes, short enough as a single name, so it is the whole path that
             // is too long. With its slash a part adds 201 bytes, and the loop ends after 25 of
             // them at 5,025.
             std::string deep;
             while (deep.size() < 5000)
                 deep += std::string(200, 'd') + "/";
             return ZipBuilder().file("a.txt", "a").file(deep + "f", "deep");
         }(),
         ErrorCode(ExtractArchiveUnusable),
         {"a.txt"}},
        {"a folder, then a file of that name",
         ZipBuilder().file("x/y.txt", "y").file("x", "file"),
         ErrorCode(ExtractArchiveUnusable),
         {"x/", "x/y.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract(c.zip), c.expected) << c.what;
        EXPECT_EQ(listTree(destination()), c.tree) << c.what;
        fs::remove_all(destination());
    }
    // The loop compares names alone, and both a.txt entries give the same tree. The first case is
    // therefore extracted once more to see that the later content won.
    EXPECT_EQ(extract(cases[0].zip), ErrorCode());
    EXPECT_EQ(readFile(destination() + "/a.txt"), "last");
}

TEST_F(ExtractZipTest, NamesAreDecodedAsTheArchiveSays) {
    // Plain ASCII, so it reads the same in every encoding tried here. Whether the file ends up as
    // "xx" or "ö" depends solely on whether the extra field is accepted.
    const std::string stored = "File 2 - xx.txt";
    struct Case {
        const char* what;
        ZipBuilder zip;
        std::set<std::string> tree;
    };
    // Builders mark names as UTF-8 and the archive as made on Unix unless rawNames or madeBy says
    // otherwise. The marking is a hint that the bytes can overrule: flagged bytes that are not
    // UTF-8 are read as code page 437, and unflagged bytes that are valid UTF-8 as UTF-8. The
    // maker decides about backslashes, which separate folders for MS-DOS (0) and Windows (10) but
    // belong to the name on Unix. One literal is split after \xe1, as the following "e" would
    // otherwise be read as another hex digit.
    const Case cases[] = {
        {"UTF-8 flag", ZipBuilder().file("Größe.txt", "n"), {"Größe.txt"}},
        {"UTF-8 flag on bytes that are not UTF-8: code page 437",
         ZipBuilder().file("\xff\x94.txt", "n"),
         {"\u00a0ö.txt"}},
        {"no flag: code page 437",
         ZipBuilder().rawNames().file("Gr\x94\xe1"
                                      "e.txt",
                                      "n"),
         {"Größe.txt"}},
        // Bytes of another code page (here CP866 for "файл.txt") cannot be told apart from CP437: they
        // are read as CP437, every byte a character of its own, never dropped.
        {"no flag: other code pages read as code page 437",
         ZipBuilder().rawNames().file("\xe4\xa0\xa9\xab.txt", "n"),
         {"Σá⌐½.txt"}},
        {"no flag: UTF-8 as written by Unix archivers",
         ZipBuilder().rawNames().file("Größe.txt", "n"),
         {"Größe.txt"}},
        {"Unicode Path extra field",
         ZipBuilder().rawNames().file(stored, "n").extraField(0x7075, unicodePath(stored, "File 2 - ö.txt")),
         {"File 2 - ö.txt"}},
        {"Unicode Path extra field of another name",
         ZipBuilder()
             .rawNames()
             .file(stored, "n")
             .extraField(0x7075, unicodePath(stored, "File 2 - ö.txt", 1)),
         {stored}},
        {"MS-DOS backslashes",
         ZipBuilder().madeBy(0).file("arc\\test\\f.txt", "n"),
         {"arc/", "arc/test/", "arc/test/f.txt"}},
        {"Windows backslashes", ZipBuilder().madeBy(10).file("arc\\f.txt", "n"), {"arc/", "arc/f.txt"}},
        {"a Unix backslash is a character", ZipBuilder().file("arc\\f.txt", "n"), {"arc\\f.txt"}},
        {"a colon as the second character", ZipBuilder().file("c:d.txt", "n"), {"c:d.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract(c.zip), ErrorCode()) << c.what;
        EXPECT_EQ(listTree(destination()), c.tree) << c.what;
        fs::remove_all(destination());
    }
}

// These faults show up when the second entry is reached, so first.txt is already written. That
// differs from the next test, whose faults can be seen in the directory before any writing starts.
TEST_F(ExtractZipTest, EntriesThatCannotBeReadFailInsteadOfBeingSkipped) {
    const std::string good = ZipBuilder().file("first.txt", "1").file("second.txt", "2").bytes();
    const size_t second = centralEntry(good, 1);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        ErrorCode expected;
    };
    // Offset 42 holds the position of the local header; 3 points into the middle of the first one,
    // where no signature starts. The replacement name has ten characters like "second.txt", so the
    // recorded name length stays right, yet nothing is left of it once the dots and slashes are
    // resolved.
    const Case cases[] = {
        {"no local header where the directory says", [&](std::string& b) { patch(b, second + 42, 3, 4); },
         ErrorCode(ExtractArchiveDamaged)},
        {"an empty name", [&](std::string& b) { std::memcpy(&b[second + 46], ".////////.", 10); },
         ErrorCode(ExtractCreateFileFailed)},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the damage does not add up.
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_EQ(extract(bytes), c.expected) << c.what;
        EXPECT_EQ(readFile(destination() + "/first.txt"), "1") << c.what;
        fs::remove_all(destination());
    }
}

TEST_F(ExtractZipTest, AnEntryThatCannotBeUnpackedIsNamedBeforeAnythingIsWritten) {
    const std::string good = ZipBuilder().file("first.txt", "1").file("second.txt", "2").bytes();
    const size_t second = centralEntry(good, 1);
    // Starting at 4 skips the signature of the first local header, which stands at the very
    // beginning of the archive.
    const size_t secondLocal = good.find("PK\x03\x04", 4);
    // Writes the method number into both headers of the second entry, so that they agree and the
    // method itself is what gets refused.
    const auto method = [&](std::uint16_t number) {
        // Captures by value because the returned function is called after this lambda has ended
        // and its parameter number is gone.
        return [=](std::string& b) {
            patch(b, second + 10, number, 2);
            patch(b, secondLocal + 8, number, 2);
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        ErrorCode expected;
    };
    // Deflate64 and PPMd have codes of their own, so the user can be told the method; the others
    // share ExtractMethodUnsupported. In the last row 0x0801 sets the encryption bit and keeps the
    // UTF-8 bit, while the method stays one the reader knows.
    const Case cases[] = {
        {"Deflate64", method(9), ErrorCode(ExtractMethodDeflate64)},
        {"PPMd", method(98), ErrorCode(ExtractMethodPpmd)},
        {"imploded", method(6), ErrorCode(ExtractMethodUnsupported)},
        {"AES encryption", method(99), ErrorCode(ExtractMethodUnsupported)},
        {"traditional encryption", [&](std::string& b) { patch(b, second + 8, 0x0801, 2); },
         ErrorCode(ExtractMethodUnsupported)},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_EQ(extract(bytes), c.expected) << c.what;
        // The first entry could be unpacked, yet not even the destination folder may appear: the
        // second entry must be refused before work on the first begins. With no folder made, this
        // loop has nothing to clear.
        EXPECT_FALSE(fs::exists(destination())) << c.what;
    }
}

TEST_F(ExtractZipTest, EveryMethodDecodesEntriesOfEverySizeAroundItsBuffers) {
    // Sizes around the reader's buffers: the first read that takes a small entry with its header, the
    // input and output buffers (64 KiB each), and their multiples. Zeros fill the output
    // from a few bytes of input; random bytes do not compress, so their data crosses the input buffer.
    const size_t K = 1024;
    std::vector<size_t> sizes = {0, 1, 2, 1000, 1100};
    // Adds 40 sizes: four bases, five distances, both directions. For 64 KiB and a distance of 3
    // these are 65,533 and 65,539. A distance of 0 gives the base twice, so the archive holds that
    // name twice with equal content, which extraction must accept.
    for (size_t base : {64 * K, 128 * K, 256 * K, 512 * K})
        for (size_t delta : {0, 1, 3, 60, 100})
            for (int sign : {-1, 1})
                sizes.push_back(sign < 0 ? base - delta : base + delta);
    sizes.push_back(1024 * K + 1);
    // A fixed seed gives the same bytes on every run, so a failing size can be reproduced.
    std::mt19937 random(29);
    // Must be at least as long as the largest size, 1,024 KiB + 1, because substr would silently
    // return less when asked to go past the end. The text below takes its length from here for the
    // same reason.
    const std::string noise = [&] {
        std::string bytes(1024 * K + 200, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        return bytes;
    }();
    const std::string text = largeText(noise.size());
    struct Content {
        const char* name;
        std::function<std::string(size_t)> make;
    };
    const Content contents[] = {
        {"zeros", [](size_t size) { return std::string(size, '\0'); }},
        {"random", [&](size_t size) { return noise.substr(0, size); }},
        {"text", [&](size_t size) { return text.substr(0, size); }},
    };
    using Method = ZipBuilder::Method;
    const std::pair<const char*, Method> methods[] = {
        {"stored", Method::Stored}, {"deflated", Method::Deflated},     {"bzip2", Method::Bzip2},
        {"lzma", Method::Lzma},     {"lzma, sized", Method::LzmaSized}, {"zstd", Method::Zstandard},
    };
    for (const auto& [methodName, method] : methods) {
        // One archive for each method, holding all contents in all sizes, so that entries of very
        // different lengths follow one another.
        ZipBuilder zip;
        std::map<std::string, std::string> expected;
        for (const Content& content : contents) {
            for (size_t size : sizes) {
                const std::string name = std::string(content.name) + "/" + std::to_string(size) + ".bin";
                expected[name] = content.make(size);
                zip.file(name, expected[name], method);
            }
        }
        // Stops the test at once, as a failed extraction would otherwise be followed by a mismatch
        // for nearly every file.
        ASSERT_EQ(extract(zip), ErrorCode()) << methodName;
        for (const auto& [name, data] : expected)
            EXPECT_TRUE(readFile(destination() + "/" + name) == data) << methodName << ": " << name;
        fs::remove_all(destination());
    }
}

TEST_F(ExtractZipTest, DeflatedZerosThatEndWithAFullOutputBuffer) {
    // An inflate call that fills the output may leave the end of the stream inside zlib after every
    // byte of input was given to it; so it does for some sizes of zeros past each output buffer.
    ZipBuilder zip;
    std::vector<size_t> sizes;
    // Steps of 7 from 1 to 1,198 give 172 sizes past each base, 344 entries in all. The step keeps
    // the archive small while still trying many positions for the end of the stream.
    for (size_t base : {256u << 10, 512u << 10})
        for (size_t k = 1; k <= 1200; k += 7)
            sizes.push_back(base + k);
    for (size_t size : sizes)
        zip.file(std::to_string(size), std::string(size, '\0'));
    ASSERT_EQ(extract(zip), ErrorCode());
    // The length is what a lost or repeated buffer would change, so the content is not compared
    // here.
    for (size_t size : sizes)
        EXPECT_EQ(fs::file_size(destination() + "/" + std::to_string(size)), size);
}

TEST_F(ExtractZipTest, DamagedDataOfEveryMethodIsTheArchivesFault) {
    using Method = ZipBuilder::Method;
    const std::string data = largeText(300000);
    for (Method method :
         {Method::Deflated, Method::Bzip2, Method::Lzma, Method::LzmaSized, Method::Zstandard}) {
        const std::string good = ZipBuilder().file("first.txt", "1").file("data.txt", data, method).bytes();
        // The first "data.txt" in the archive is the one in the local header, since the directory
        // comes last. Adding 8 passes the name, and 20 more leave the start of the compressed
        // stream intact, so the damage lies within a stream that begins properly.
        const size_t dataStart = good.find("data.txt") + 8 + 20; // past the name and the first bytes
        // The directory follows the last entry's data directly, so its first header marks where
        // that data ends.
        const size_t dataEnd = centralEntry(good);
        struct Case {
            const char* what;
            std::string bytes;
        };
        std::string flipped = good, zeroed = good, cut = good;
        // XOR with a non-zero value is sure to change the byte, whatever the method wrote there.
        flipped[(dataStart + dataEnd) / 2] ^= 0x41;
        std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(dataStart),
                  zeroed.begin() + static_cast<std::ptrdiff_t>(dataEnd), '\0');
        // The directory says the data is shorter than it is: the stream ends early.
        patch(cut, centralEntry(cut, 1) + 20, (dataEnd - dataStart) / 2, 4);
        // All three variants keep a readable directory, so the entry is found and the fault
        // appears while decoding it. With the size cut in half the bytes are intact, but the
        // decoder runs out of input before the end of its stream.
        for (const Case& c :
             {Case{"a flipped byte", flipped}, Case{"zeroed data", zeroed}, Case{"cut short", cut}}) {
            EXPECT_EQ(extract(c.bytes), ErrorCode(ExtractArchiveDamaged))
                << static_cast<int>(method) << ": " << c.what;
            // The damaged entry's file stays behind, as in the test of the first failing entry.
            // Callers cannot take the presence of a file as a sign that it is complete.
            EXPECT_EQ(listTree(destination()), (std::set<std::string>{"data.txt", "first.txt"}))
                << static_cast<int>(method) << ": " << c.what;
            fs::remove_all(destination());
        }
    }
}

TEST_F(ExtractZipTest, FoldersMarkedOnlyByTheirMsDosAttribute) {
    ZipBuilder zip;
    // The names have no trailing slash, so the attribute alone tells that they are folders. Taken
    // for a file, "def" would clash with "def/foo"; "jkl" has nothing inside that could bring the
    // folder about in another way.
    zip.dosFolder("def").file("def/foo", "foo").dosFolder("jkl");
    EXPECT_EQ(extract(zip), ErrorCode());
    EXPECT_EQ(listTree(destination()), (std::set<std::string>{"def/", "def/foo", "jkl/"}));
    // A Unix archiver's file type decides over the attribute.
    fs::remove_all(destination());
    ZipBuilder unix;
    unix.file("plain", "p");
    std::string bytes = unix.bytes();
    // Sets the MS-DOS folder bit in the lowest byte of the attributes. A width of 1 leaves the
    // Unix file type in the upper bytes as it was, so the two contradict each other.
    patch(bytes, centralEntry(bytes) + 38, 0x10, 1);
    EXPECT_EQ(extract(bytes), ErrorCode());
    EXPECT_EQ(readFile(destination() + "/plain"), "p");
}

TEST_F(ExtractZipTest, ADirectoryOverTheLimitIsSaidToBeTooLarge) {
    // A sparse file: the end record states a directory larger than the limit, which the file could hold.
    const std::string tail = ZipBuilder().file("a.txt", "a").bytes();
    // Borrows a valid end record from a small archive and changes just the directory's size and
    // position in it.
    std::string end = tail.substr(tail.find("PK\x05\x06"));
    // One byte over 64 MiB. The file is about 100 bytes longer than that, and the offset is set to
    // 0, so the stated directory would fit. If it did not, the answer would be
    // ExtractEmptyArchive, as for the oversized directories in the next test.
    patch(end, 12, (64u << 20) + 1, 4);
    patch(end, 16, 0, 4);
    {
        std::ofstream file(archive(), std::ios::binary);
        // Seeking past the end before writing leaves a gap that reads as zeros and, where the file
        // system supports it, takes no disk space.
        file.seekp((64 << 20) + 100);
        file.write(end.data(), static_cast<std::streamsize>(end.size()));
    }
    EXPECT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())),
              ErrorCode(ExtractArchiveTooLarge));
    EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(ExtractZipTest, CraftedOffsetsAndSizesFailWithoutCrashing) {
    // Every offset and size is checked against the file before it is used: a crafted figure ends the
    // extraction with an error, never with an allocation of its size or a read outside the file.
    const std::string zip64 = ZipBuilder().zip64().file("a.txt", "a").bytes();
    const size_t record = zip64.find("PK\x06\x06");
    const std::string plain = ZipBuilder().file("a.txt", "a").bytes();
    const size_t entry = centralEntry(plain);
    const size_t end = plain.find("PK\x05\x06");
    struct Case {
        const char* what;
        std::string base;
        std::function<void(std::string&)> craft;
        ErrorCode expected;
    };
    // A faulty directory gives ExtractEmptyArchive, a faulty entry in a readable directory
    // ExtractArchiveDamaged. In the first row the sum 0xFFFFFFFFFFFFFF80 + 0x100 wraps to 0x80, a
    // small figure that would pass a check on the sum alone. 0xFFFFFFF0 is meant literally,
    // whereas 0xFFFFFFFF says that the real figure is in the Zip64 extra field. In the second to
    // last row that field gives 2^64 - 1 as the offset; in the last row it is absent, and the
    // directory counts as unreadable.
    const Case cases[] = {
        {"zip64 directory size plus offset wraps past 2^64", zip64,
         [&](std::string& b) {
             patch(b, record + 40, 0xFFFFFFFFFFFFFF80ull, 8);
             patch(b, record + 48, 0x100, 8);
         },
         ErrorCode(ExtractEmptyArchive)},
        {"zip64 directory offset plus size wraps past 2^64", zip64,
         [&](std::string& b) {
             patch(b, record + 40, 0x200, 8);
             patch(b, record + 48, 0xFFFFFFFFFFFFFF00ull, 8);
         },
         ErrorCode(ExtractEmptyArchive)},
        {"zip64 directory larger than the file", zip64,
         [&](std::string& b) { patch(b, record + 40, 1ull << 40, 8); }, ErrorCode(ExtractEmptyArchive)},
        {"zip64 directory past the end", zip64, [&](std::string& b) { patch(b, record + 48, 1ull << 62, 8); },
         ErrorCode(ExtractEmptyArchive)},
        {"directory larger than the file", plain, [&](std::string& b) { patch(b, end + 12, 0xFFFFFFF0u, 4); },
         ErrorCode(ExtractEmptyArchive)},
        {"a name running past the directory", plain, [&](std::string& b) { patch(b, entry + 28, 0xFFFF, 2); },
         ErrorCode(ExtractEmptyArchive)},
        {"an entry offset past the end", plain, [&](std::string& b) { patch(b, entry + 42, 0xFFFFFFF0u, 4); },
         ErrorCode(ExtractArchiveDamaged)},
        {"an entry larger than the file", plain,
         [&](std::string& b) { patch(b, entry + 20, 0xFFFFFFF0u, 4); }, ErrorCode(ExtractArchiveDamaged)},
        {"a zip64 entry offset near 2^64",
         ZipBuilder().file("a.txt", "a").extraField(1, std::string(8, '\xff')).bytes(),
         [](std::string& b) { patch(b, centralEntry(b) + 42, 0xFFFFFFFFu, 4); },
         ErrorCode(ExtractArchiveDamaged)},
        {"a zip64 entry whose figures are missing", ZipBuilder().file("a.txt", "a").bytes(),
         [](std::string& b) { patch(b, centralEntry(b) + 20, 0xFFFFFFFFu, 4); },
         ErrorCode(ExtractEmptyArchive)},
    };
    for (const Case& c : cases) {
        std::string bytes = c.base;
        // The last two cases look for the entry within the bytes they are given, as their archives
        // differ from the one that entry was measured in.
        c.craft(bytes);
        writeFile(archive(), bytes);
        EXPECT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())), c.expected)
            << c.what;
        EXPECT_EQ(outside(), std::set<std::string>{}) << c.what;
        fs::remove_all(destination());
    }
}

// Text, an empty file, a well-formed archive without entries and a missing file share one code, so
// a caller cannot tell them apart by the result.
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
    // Kept out of the table because every case there writes its content to disk first.
    EXPECT_EQ(extractZip(wxString::FromUTF8(sandbox() + "/missing.zip"), wxString::FromUTF8(destination())),
              ErrorCode(ExtractEmptyArchive));
}

TEST_F(ExtractZipTest, HostileEntriesWriteNothingOutsideTheDestination) {
    struct Case {
        const char* what;
        ZipBuilder zip;
        // Empty where the entry is skipped altogether. Skipping is no failure, so all cases expect
        // a result without an error.
        std::set<std::string> inside; // what the destination holds afterwards
    };
    // A leading backslash is refused even in an archive made on Unix, although further on in such
    // a name it is an ordinary character. The absolute paths point into the sandbox, so a file
    // written there would show up in outside().
    const Case cases[] = {
        {"parent", ZipBuilder().file("../escaped.txt", "x"), {}},
        {"parent in the middle", ZipBuilder().file("a/../../escaped.txt", "x"), {}},
        {"parent of a folder", ZipBuilder().directory("../escaped/"), {}},
        {"absolute", ZipBuilder().file(sandbox() + "/escaped.txt", "x"), {}},
        {"absolute folder", ZipBuilder().directory(sandbox() + "/escaped/"), {}},
        {"backslash root", ZipBuilder().file("\\escaped.txt", "x"), {}},
        {"MS-DOS parent", ZipBuilder().madeBy(0).file("..\\escaped.txt", "x"), {}},
        {"MS-DOS root", ZipBuilder().madeBy(0).file("\\escaped.txt", "x"), {}},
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
        // Removes whatever did get out, so that one failing case does not make the later ones fail
        // as well. A path whose parent was removed just before is no problem, since remove_all
        // accepts what no longer exists.
        for (const std::string& path : outside())
            fs::remove_all(sandbox() + "/" + path);
    }
}

TEST_F(ExtractZipTest, SkippedEntriesDoNotStopTheOthers) {
    ZipBuilder zip;
    // The two entries to be skipped stand between ordinary ones, so after.txt shows that the
    // extraction went on past both of them.
    zip.file("before.txt", "b").file("../escaped.txt", "x").symlink("link", "/etc").file("after.txt", "a");
    EXPECT_EQ(extract(zip), ErrorCode());
    EXPECT_EQ(listTree(destination()), (std::set<std::string>{"after.txt", "before.txt"}));
}

TEST_F(ExtractZipTest, LinksStoredByTheCommonArchiverAreSkippedAlsoInZip64) {
    const std::string source = sandbox() + "/source";
    writeFile(source + "/sdk/bin/tool", "tool");
    // Two kinds of link: one to a folder outside the archived tree, and below it a relative one
    // that stays inside. Both are skipped, since it is being a link that counts and not where it
    // leads.
    fs::create_directory_symlink(sandbox(), source + "/sdk/outside");
    fs::create_symlink("bin/tool", source + "/sdk/alias");
    struct Case {
        const char* what;
        const char* options;
    };
    // The option -y stores links as links; without it zip would follow them and pack what they
    // point to. -fz forces Zip64 records, which places the figures the reader needs elsewhere.
    const Case cases[] = {{"plain", "-q -r -y"}, {"zip64", "-q -r -y -fz"}};
    for (const Case& c : cases) {
        // The zip tool updates an archive that already exists, so the one from the previous case
        // has to go first.
        fs::remove(archive());
        // Changing to the source folder makes the stored names start at "sdk/" and not at the
        // sandbox path.
        const std::string command = "cd '" + source + "' && zip " + c.options + " '" + archive() + "' sdk";
        // Needs a zip command on the machine running the tests. Without its archive there is
        // nothing to extract, so the test ends here.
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
    // The offsets recorded in the archive still count from its own start, so each is 1,000 too
    // small for this file. The reader has to work out that difference to find the entries and see
    // which one is a link.
    writeFile(archive(), std::string(1000, '#') + zip);
    EXPECT_EQ(extractZip(wxString::FromUTF8(archive()), wxString::FromUTF8(destination())), ErrorCode());
    EXPECT_EQ(listTree(destination()), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ExtractZipTest, ALinkAlreadyAtTheTargetIsReplacedNotWrittenThrough) {
    writeFile(sandbox() + "/victim.txt", "keep");
    fs::create_directories(destination());
    // An earlier link at the entry's place; opening it for writing would change victim.txt,
    // outside the destination.
    fs::create_symlink(sandbox() + "/victim.txt", destination() + "/a.txt");
    EXPECT_EQ(extract(ZipBuilder().file("a.txt", "new")), ErrorCode());
    EXPECT_EQ(readFile(sandbox() + "/victim.txt"), "keep");
    // is_symlink looks at the path itself, while readFile follows links. Both checks are needed to
    // show that a.txt is now a regular file with the new content.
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
    // The local header has 30 fixed bytes and the name "one.txt" 7, so the data begins at 37 and
    // this is its fourth byte.
    flipped[40] ^= 0x55; // inside the first entry's compressed data
    const size_t secondEntry = good.find("PK\x03\x04", 4);
    // The flipped byte leaves the directory whole, so the entry is found and its data judged
    // damaged. The three cuts all lose the directory, which makes the file an empty archive even
    // where the first entry is still complete.
    const Case cases[] = {
        {"bad data", flipped, ErrorCode(ExtractArchiveDamaged)},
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
    // Here the obstacle was on disk before the extraction, so the code points to the folder and
    // not to the archive.
    EXPECT_EQ(extract(ZipBuilder().file("a/b.txt", "x")), ErrorCode(ExtractCreateDirFailed));
}

TEST_F(ExtractZipTest, FileThatCannotBeCreatedFails) {
    // A folder stands where the entry's file goes.
    fs::create_directories(destination() + "/a.txt");
    // A file or link in this place would be replaced, but a folder is not removed to make room for
    // a file.
    EXPECT_EQ(extract(ZipBuilder().file("a.txt", "x")), ErrorCode(ExtractCreateFileFailed));
}
