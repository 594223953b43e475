// The last good catalogue answers kept beside the settings: written whole, read back, and ignored when
// anything about the file is wrong.
#include "services/ListCache.h"
#include "sdk/SdkManager.h"
#include "storage/PersistedSettings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

using namespace SdkManager;

namespace {

// Runs ListCache against its own saved answers and against files it must refuse: load either
// returns true with the text and its time, or false. writeRaw puts chosen bytes at the cache's own
// path, so load meets content that save would not write. It creates the folder first because
// ofstream does not, and its temporary stream is closed at the end of the statement, so the bytes
// are written before the next load.
void writeRaw(const ListCache& cache, const std::string& bytes) {
    wxFileName::Mkdir(wxFileName(cache.path()).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::ofstream(static_cast<const char*>(cache.path().fn_str()), std::ios::binary) << bytes;
}

} // namespace

TEST(ListCache, ASavedAnswerReadsBackWithItsTime) {
    const ListCache cache("sdk-list");
    const std::string body = R"([{"title": "Lumora 8.1.1", "version": "8.1.1", "linux": "a.zip"}])";
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(cache.save(body));
    std::string read;
    std::time_t savedAt = 0;
    ASSERT_TRUE(cache.load(read, savedAt));
    EXPECT_EQ(read, body);
    // The clock is read before the save and again here, because comparing for equality would fail
    // whenever a second passes in between.
    EXPECT_GE(savedAt, before);
    EXPECT_LE(savedAt, std::time(nullptr));
    EXPECT_TRUE(wxFileName(cache.path()).GetPath() == PersistedSettings::configFilePath().GetPath())
        << "beside the settings";
}

TEST(ListCache, ADamagedOrForeignFileIsNoCache) {
    const ListCache cache("device-list");
    // Ten days ahead, 10 * 86400 = 864000 seconds, so the time is still in the future when load
    // reads it.
    const std::string future = std::to_string(static_cast<long long>(std::time(nullptr)) + 10 * 86400);
    // Rows that hold a complete envelope spoil one member and keep the others well formed, so the
    // named fault decides.
    const struct {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"cut short", R"({"environment": 0, "savedAt": 1700000000, "body": "[{\"na)"},
        {"not JSON", "\x01\x02garbage\xff"},
        {"an array", "[1, 2, 3]"},
        {"body not text", R"({"environment": 0, "savedAt": 1700000000, "body": [1]})"},
        {"time not a number", R"({"environment": 0, "savedAt": "yesterday", "body": "[]"})"},
        {"time missing", R"({"environment": 0, "body": "[]"})"},
        {"time from the future", R"({"environment": 0, "savedAt": )" + future + R"(, "body": "[]"})"},
        {"another environment", R"({"environment": 2, "savedAt": 1700000000, "body": "[]"})"},
        {"nested too deep", std::string(100000, '[')},
    };
    for (const auto& c : cases) {
        writeRaw(cache, c.bytes);
        std::string body = "untouched";
        std::time_t savedAt = 0;
        EXPECT_FALSE(cache.load(body, savedAt)) << c.why;
    }
    // The file of the last row is still there and has to go before absence can be tested.
    wxRemoveFile(cache.path());
    std::string body;
    std::time_t savedAt = 0;
    EXPECT_FALSE(cache.load(body, savedAt)) << "no file";
}

TEST(ListCache, AWellFormedCacheWithAnUnreadableListGivesNoSdks) {
    // The envelope is fine but the list inside is not: the SDK catalogue parser refuses it, so the
    // manager falls back to the installed SDKs alone.
    const ListCache cache("sdk-list");
    // save does not look into the text, so even this is stored and loaded successfully.
    ASSERT_TRUE(cache.save("{not a list"));
    std::string body;
    std::time_t savedAt = 0;
    ASSERT_TRUE(cache.load(body, savedAt));
    std::vector<std::shared_ptr<Sdk>> records;
    EXPECT_FALSE(SdkManager::SdkManager::parseSdkList(body, records).isSuccess());
}
