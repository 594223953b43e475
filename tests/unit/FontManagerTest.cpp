// ctest-resource-lock: keyring
#include "DeviceFixture.h"

#include <filesystem>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

class FontManagerTest : public DeviceFixture {
protected:
    static FontManager& fonts() { return FontManager::instance(); }
    std::size_t fontRequests() const { return requestsTo(std::string(fontListPath) + "/font").size(); }
    static std::string fontFile(const std::string& name) { return fontsFolder() + "/" + name; }
};

} // namespace

TEST_F(FontManagerTest, BuiltInFontsNeedNoNetwork) {
    // No services at all: any request would fail.
    for (const char* name : {"bitstreamVeraSans 16", "bitstreamVeraSans 21", "bitstreamVeraSans 27",
                             "FNT_DIGI_12", "FNT_DIGI_17", "FNT_DIGI_20", "FNT_DIGI_20N", "FNT_DIGI_32",
                             "FNT_DIGI_38", "FNT_DIGI_48", "FNT_DIGI_62"})
        EXPECT_TRUE(fonts().downloadFont(name).isSuccess()) << name;
    // Compared exactly: another spelling is an ordinary font, and fetching it fails here.
    EXPECT_FALSE(fonts().downloadFont("fnt_digi_20").isSuccess());
}

TEST_F(FontManagerTest, FontListStatuses) {
    writeFontList({{"LumoraSans-14", "f1"}});
    startServices();
    EXPECT_TRUE(fetchFontList().isSuccess());
    m_services->setNextStatus(fontListPath, 503);
    EXPECT_EQ(fetchFontList().value(), 50332151u);
    for (const char* body : {"not json", "{\"name\":\"x\"}"}) {
        writeFile(m_catalogue / "fonts/fonts.json", body);
        EXPECT_EQ(fetchFontList().value(), 16777229u) << body;
    }
    // Elements of the wrong shape are skipped, the rest is read.
    writeFile(
        m_catalogue / "fonts/fonts.json",
        R"([5, {"name": 3, "fontHash": "x"}, {"name": "A", "fontHash": 4}, {"name": "LumoraSans-14", "fontHash": "f2"}])");
    EXPECT_TRUE(fetchFontList().isSuccess());
}

TEST_F(FontManagerTest, FetchesMissingFontsAndWritesTheFingerprint) {
    writeFontList({{"Lumora Sans&14", "f1"}});
    writeFontArchive("Lumora Sans&14", "sans");
    startServices();
    ASSERT_TRUE(fetchFontList().isSuccess());

    // Default type "cft"; a name that needs encoding in the address still reaches its archive.
    EXPECT_TRUE(fonts().downloadFont("Lumora Sans&14").isSuccess());
    EXPECT_EQ(readFile(fontFile("Lumora Sans&14.cft")), "sans");
    EXPECT_EQ(readFile(fontFile("Lumora Sans&14.md5")), "f1");
    ASSERT_EQ(fontRequests(), 1u);
    EXPECT_NE(requestsTo(std::string(fontListPath) + "/font")[0].find("Lumora%20Sans%2614"),
              std::string::npos);

    // Known current: neither disk nor network is consulted again.
    std::filesystem::remove(fontFile("Lumora Sans&14.cft"));
    EXPECT_TRUE(fonts().downloadFont("Lumora Sans&14").isSuccess());
    EXPECT_EQ(fontRequests(), 1u);
}

TEST_F(FontManagerTest, RefetchesWhenTheFingerprintFileIsMissingOrDiffers) {
    writeFontList({{"Mono", "f1"}, {"Icons", "f1"}});
    writeFontArchive("Mono", "mono-new");
    writeFontArchive("Icons", "icons-new");
    // Left by earlier runs: a font without its fingerprint, and a font with an old fingerprint.
    writeFile(fontFile("Mono.cft"), "mono-old");
    writeFile(fontFile("Icons.cft"), "icons-old");
    writeFile(fontFile("Icons.md5"), "f0");
    startServices();
    ASSERT_TRUE(fetchFontList().isSuccess());

    for (const char* name : {"Mono", "Icons"}) {
        EXPECT_TRUE(fonts().downloadFont(name).isSuccess()) << name;
        EXPECT_EQ(readFile(fontFile(std::string(name) + ".md5")), "f1") << name;
    }
    EXPECT_EQ(readFile(fontFile("Mono.cft")), "mono-new");
    EXPECT_EQ(readFile(fontFile("Icons.cft")), "icons-new");
    EXPECT_EQ(fontRequests(), 2u);

    // A later font list with a new fingerprint fetches again and rewrites the fingerprint.
    writeFontList({{"Mono", "f2"}, {"Icons", "f1"}});
    writeFontArchive("Mono", "mono-newer");
    ASSERT_TRUE(fetchFontList().isSuccess());
    EXPECT_TRUE(fonts().downloadFont("Mono").isSuccess());
    EXPECT_TRUE(fonts().downloadFont("Icons").isSuccess());
    EXPECT_EQ(readFile(fontFile("Mono.cft")), "mono-newer");
    EXPECT_EQ(readFile(fontFile("Mono.md5")), "f2");
    EXPECT_EQ(fontRequests(), 3u);
}

TEST_F(FontManagerTest, FontsTheListDoesNotName) {
    writeFontList({});
    writeFontArchive("Listed-Not", "content");
    startServices();
    ASSERT_TRUE(fetchFontList().isSuccess());

    // Both files there and an empty fingerprint: matches the empty server fingerprint, nothing fetched.
    writeFile(fontFile("Quiet.cft"), "quiet");
    writeFile(fontFile("Quiet.md5"), "");
    EXPECT_TRUE(fonts().downloadFont("Quiet").isSuccess());
    EXPECT_EQ(fontRequests(), 0u);

    // A fingerprint with text differs from the empty one: fetched by name although the list did not name it.
    writeFile(fontFile("Listed-Not.cft"), "old");
    writeFile(fontFile("Listed-Not.md5"), "f9");
    EXPECT_TRUE(fonts().downloadFont("Listed-Not").isSuccess());
    EXPECT_EQ(readFile(fontFile("Listed-Not.cft")), "content");
    EXPECT_EQ(readFile(fontFile("Listed-Not.md5")), "");

    // Not published at all: the request's status, and no fingerprint written.
    writeFile(fontFile("Gone.cft"), "old");
    writeFile(fontFile("Gone.md5"), "f9");
    EXPECT_EQ(fonts().downloadFont("Gone").value(), 50332052u);
    EXPECT_EQ(readFile(fontFile("Gone.md5")), "f9");
}

TEST_F(FontManagerTest, NamesThatAreNotPlainFileNamesAreRefusedWithoutAnyRequest) {
    writeFontList({{"../escape", "f1"}});
    startServices();
    ASSERT_TRUE(fetchFontList().isSuccess());
    const std::pair<const char*, const char*> cases[] = {
        {"../escape", "cft"}, {"a/b", "cft"},          {"", "cft"},   {".", "cft"},
        {"..", "cft"},        {"ok", "/../../escape"}, {"ok", "x/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fonts().downloadFont(wxString::FromUTF8(c.first), c.second).value(), 16777230u)
            << c.first << " " << c.second;
    EXPECT_EQ(fontRequests(), 0u);
    EXPECT_FALSE(pathExists(root() + "escape.cft"));
}
