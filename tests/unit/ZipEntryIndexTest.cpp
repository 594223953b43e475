// The table of entries of large archives: how many entries and how long names the index takes, read
// without an extraction so that only the table is measured.
#include "storage/ZipEntryIndex.h"
#include "storage/ArchiveFile.h"
#include "support/TempDir.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

TEST(ZipEntryIndex, ATableOf120000EntriesWithLongNamesIsReadWhole) {
    // About 30 MB of table: more than one piece of the reader, and more than the limit of earlier builds.
    constexpr size_t Count = 120000;
    const auto nameOf = [](size_t i) {
        std::string name =
            "sdk/" + std::string(80, 'f') + "/" + std::string(90, 'o') + "/" + std::to_string(i);
        return name + std::string(250 - name.size(), 'x');
    };
    ZipBuilder zip;
    for (size_t i = 0; i < Count; ++i)
        zip.file(nameOf(i), "", ZipBuilder::Method::Stored);
    TempDir temp;
    zip.writeTo(temp / "large.zip");

    const ArchiveFile file(temp / "large.zip");
    const ZipEntryIndex index(file);
    ASSERT_TRUE(index.isValid());
    EXPECT_FALSE(index.isTooLarge());
    ASSERT_EQ(index.entries().size(), Count);
    for (size_t i : {size_t(0), size_t(1), Count / 2, Count - 1})
        EXPECT_EQ(index.name(index.entries()[i]), nameOf(i)) << i;
}
