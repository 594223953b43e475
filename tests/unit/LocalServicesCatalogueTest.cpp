// The catalogue of the local services: SDK list and archives, device and font catalogue, the update
// manifest with its signed archive, and a catalogue served from a folder.

#include "support/LocalServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

using SdkManager::Testing::LocalServices;
using SdkManager::Testing::TempDir;

namespace {

// Entries of a zip archive read with the toolkit's reader, the one the program extracts with; the
// reader checks every entry's CRC. Directories map to "/". Empty map when the archive is broken.
std::map<std::string, std::string> unzip(const std::string& bytes) {
    std::map<std::string, std::string> files;
    wxMemoryInputStream memory(bytes.data(), bytes.size());
    wxZipInputStream zip(memory);
    // GetNextEntry hands each entry over to the caller, so the unique_ptr frees it on reset, and
    // the null pointer after the last entry ends the loop.
    for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        // Unix form gives forward slashes on every platform, so tests can look up keys such as
        // "bin/version.txt".
        const std::string name = entry->GetName(wxPATH_UNIX).utf8_string();
        if (entry->IsDir()) {
            files[name] = "/";
            continue;
        }
        std::string content;
        char buffer[65536];
        // LastRead is 0 at the end of an entry but also after a failed read, so the loop alone
        // cannot tell the two apart.
        while (zip.Read(buffer, sizeof buffer).LastRead() > 0)
            content.append(buffer, zip.LastRead());
        // Reaching the end of an entry also sets a last error, so only the read error counts here.
        // One bad entry discards those already collected, and callers then see an empty map rather
        // than a partial one.
        if (zip.GetLastError() == wxSTREAM_READ_ERROR)
            return {};
        files[name] = content;
    }
    return files;
}

std::string firstLine(const std::string& text) {
    // Without a newline find gives npos and the whole text comes back: "8.1.1\nabc" and "8.1.1"
    // both give "8.1.1". Empty text gives an empty string.
    return text.substr(0, text.find('\n'));
}

// Reads the key as hex from the first line that is neither empty nor a "#" comment. Every failure
// ends in an empty string, which verifies() rejects. A file that cannot be opened takes the same
// way, because the line stays empty and decodes to 0 bytes.
std::string publicTestKey() {
    std::ifstream in(std::string(SDKMANAGER_SOURCE_DIR) + "/localservices/testkey/update-test-key.public");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#')
            break;
    }
    std::string key(crypto_sign_PUBLICKEYBYTES, '\0');
    size_t length = 0;
    // 64 hex digits must fill the 32 key bytes exactly. Too many digits or a foreign character
    // make the call fail, while too few pass it and are caught by the length comparison.
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), line.c_str(), line.size(),
                       nullptr, &length, nullptr) != 0 ||
        length != key.size())
        return std::string();
    return key;
}

bool verifies(const std::string& archive, const std::string& signature, const std::string& key) {
    // The sizes are compared first because the libsodium call takes bare pointers for signature
    // and key and would read past the end of shorter strings. The order of the && operands matters
    // for that reason.
    return signature.size() == crypto_sign_BYTES && key.size() == crypto_sign_PUBLICKEYBYTES &&
           crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(archive.data()), archive.size(),
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// Pairs a running server with the tokens of one sign-in. The server is held by reference and must
// outlive the session. The tokens are fixed at construction, so a test signs in to the site whose
// paths it will request.
struct Session {
    LocalServices& services;
    LocalServices::Tokens tokens;
    LocalServices::Reply get(const std::string& path) const {
        return services.get(path,
                            {"Accept: application/json", "Authorization: Bearer " + tokens.accessToken});
    }
};

} // namespace

TEST(LocalServicesSdks, EveryListedArchiveHasItsSizeInHeadAndTheFilesTheProgramReads) {
    LocalServices services;
    // Both developer sites must publish the same four versions, and the requests carry no access
    // token.
    for (const std::string site : {"production", "preview"}) {
        const std::string base = "/" + site + "/developer/downloads/lumora/sdks/";
        auto list = services.get(base + "sdks.json");
        ASSERT_EQ(list.status, 200);
        Json::Value sdks = LocalServices::parseJson(list.body);
        ASSERT_TRUE(sdks.isArray());
        ASSERT_EQ(sdks.size(), 4u);
        std::set<std::string> versions;
        for (const Json::Value& sdk : sdks) {
            // Looking up a missing key in a const Json::Value gives a null value, so an absent
            // field fails isString() instead of throwing.
            for (const char* key : {"title", "release", "version", "linux", "mac", "windows"})
                EXPECT_TRUE(sdk[key].isString()) << key;
            const std::string version = sdk["version"].asString();
            versions.insert(version);
            auto head = services.head(base + sdk["linux"].asString());
            auto archive = services.get(base + sdk["linux"].asString());
            ASSERT_EQ(head.status, 200) << version;
            ASSERT_EQ(archive.status, 200) << version;
            // HEAD has to announce the length that GET really delivers, while its own body stays
            // empty.
            EXPECT_EQ(head.headers["content-length"], std::to_string(archive.body.size())) << version;
            EXPECT_TRUE(head.body.empty());
            auto files = unzip(archive.body);
            // operator[] adds an empty string for a file the archive lacks, so a missing file, or
            // a broken archive with its empty map, shows up as a version mismatch.
            EXPECT_EQ(firstLine(files["bin/api.db"]), version);
            EXPECT_EQ(firstLine(files["bin/version.txt"]), version);
            EXPECT_LT(archive.body.size(), 8192u) << "archives stay small by default";
        }
        // Comparing sets ignores the list order. Together with the size of 4 checked above, it
        // also proves that no version is listed twice.
        EXPECT_EQ(versions, (std::set<std::string>{"8.2.0.1", "8.1.1", "8.0.0", "7.4.3"}));
    }
    EXPECT_EQ(services.head("/production/developer/downloads/lumora/sdks/lumora-sdk-lin-9.9.9.zip").status,
              404);
}

TEST(LocalServicesSdks, CountAndSizeOptionsMakeManyArchivesOfAnExactSize) {
    // 3 * 1024 * 1024 + 17 is 3145745 bytes. The odd remainder shows that the size is met to the
    // byte and not rounded to a block.
    const std::uint64_t size = 3 * 1024 * 1024 + 17;
    LocalServices services({"--sdk-count", "40", "--sdk-size", std::to_string(size)});
    const std::string base = "/production/developer/downloads/lumora/sdks/";
    Json::Value sdks = LocalServices::parseJson(services.get(base + "sdks.json").body);
    ASSERT_EQ(sdks.size(), 40u);
    std::set<std::string> files;
    // The set drops repeated names, so it reaches 40 only when no two entries share an archive.
    for (const Json::Value& sdk : sdks)
        files.insert(sdk["linux"].asString());
    EXPECT_EQ(files.size(), 40u) << "archive names are distinct";

    // Index 39 is the last of the 40 entries, so the far end of the generated list is checked as
    // well.
    const std::string last = sdks[39]["linux"].asString();
    EXPECT_EQ(services.head(base + last).headers["content-length"], std::to_string(size));
    auto archive = services.get(base + last);
    // The exact size alone would not show a usable archive, so the entries are unpacked next,
    // which also checks their CRCs.
    ASSERT_EQ(archive.body.size(), size);
    auto entries = unzip(archive.body);
    ASSERT_FALSE(entries.empty()) << "the large archive reads back with valid checksums";
    EXPECT_EQ(firstLine(entries["bin/version.txt"]), sdks[39]["version"].asString());
}

// Invented part numbers in a form of our own, "LM-<model>-<variant>", in the default and the bulk lists.
bool isOwnPartNumber(const std::string& partNumber) {
    // Static, so the expression is compiled once and not for each of the thousands of entries in
    // the bulk list. regex_match needs the whole string to fit: "LM-2001-A" passes, while
    // "LM-201-A" and "LM-2001-AB" do not.
    static const std::regex form("LM-[0-9]{4,7}-[A-Z]");
    return std::regex_match(partNumber, form);
}

TEST(LocalServicesDevices, DefaultListHasGroupsMergesUpcomingAndNonLmrEntries) {
    LocalServices services;
    // The token comes from a sign-in to stage and is used on stage paths only. Production gets a
    // session of its own further down.
    Session stage{services, services.signIn("stage")};
    auto reply = stage.get("/stage/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16");
    ASSERT_EQ(reply.status, 200);
    Json::Value list = LocalServices::parseJson(reply.body);
    ASSERT_TRUE(list.isArray());
    // Entries with the same display name gather under one key, with their part numbers in list
    // order. This is how the merged devices are recognised below.
    std::map<std::string, std::vector<std::string>> partsByDisplayName;
    std::set<std::string> groups, upcoming, partNumbers;
    for (const Json::Value& entry : list) {
        for (const char* key : {"name", "displayName", "group", "partNumber", "lmrInfoHash"})
            ASSERT_TRUE(entry[key].isString()) << key;
        partsByDisplayName[entry["displayName"].asString()].push_back(entry["partNumber"].asString());
        groups.insert(entry["group"].asString());
        partNumbers.insert(entry["partNumber"].asString());
        EXPECT_TRUE(isOwnPartNumber(entry["partNumber"].asString())) << entry["partNumber"].asString();
        // An entry without "upcoming" gives a null value, which reads as false, so the field is
        // optional.
        if (entry["upcoming"].asBool())
            upcoming.insert(entry["displayName"].asString());
    }
    EXPECT_EQ(partNumbers.size(), list.size()) << "every entry has its own part number";
    EXPECT_EQ(groups, (std::set<std::string>{"Wearables", "Outdoor", "Cycling", "Non-LMR"}));
    // The vectors are compared element by element, so variant A has to come before variant B in
    // the list.
    EXPECT_EQ(partsByDisplayName["Lumora Glimmer 2"], (std::vector<std::string>{"LM-2001-A", "LM-2001-B"}));
    EXPECT_EQ(partsByDisplayName["Lumora Wayfinder 120"].size(), 2u);
    // The bytes C4 93 are one letter in UTF-8. The "l" after them is no hex digit, so the escape
    // ends where it should.
    EXPECT_EQ(partsByDisplayName.count("Lumora S\xC4\x93la 5"), 1u) << "display names are UTF-8";
    EXPECT_EQ(upcoming, (std::set<std::string>{"Lumora Glimmer 11", "Lumora Spoke 8", "Lumora Heart Band"}));

    // Production shows no upcoming devices unless told to.
    Session production{services, services.signIn("production")};
    const std::string productionList =
        "/production/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16";
    // The set counts display names, not entries, so the subtraction holds only while every
    // upcoming device has a single part number. An upcoming device with two variants would need a
    // count of entries here.
    EXPECT_EQ(LocalServices::parseJson(production.get(productionList).body).size(),
              list.size() - upcoming.size());
    // The switch acts on the running server, and the session signed in before it keeps working.
    services.setUpcomingInProduction(true);
    EXPECT_EQ(LocalServices::parseJson(production.get(productionList).body).size(), list.size());
}

TEST(LocalServicesDevices, ArchivesNameFontsThatTheFontServiceDelivers) {
    LocalServices services;
    Session session{services, services.signIn("test")};
    const std::string api = "/test/api/lmr-product-onboarding/";
    Json::Value fonts = LocalServices::parseJson(session.get(api + "fonts").body);
    ASSERT_TRUE(fonts.isArray());
    // Maps each published font name to its hash. The device archive below may only name fonts
    // found here.
    std::map<std::string, std::string> fontHashes;
    for (const Json::Value& font : fonts)
        fontHashes[font["name"].asString()] = font["fontHash"].asString();
    EXPECT_EQ(fontHashes.count("Lumora Serif 18"), 1u);
    EXPECT_EQ(fontHashes.count("FNT_DIGI_20"), 0u) << "built-in fonts are not published";

    auto device = session.get(api + "devices/LM-2105-A/lmrInfo");
    ASSERT_EQ(device.status, 200);
    auto files = unzip(device.body);
    Json::Value simulator = LocalServices::parseJson(files["simulator.json"]);
    ASSERT_TRUE(simulator["fonts"].isArray());
    int named = 0;
    for (const Json::Value& group : simulator["fonts"]) {
        for (const Json::Value& font : group["fonts"]) {
            const std::string name = font["filename"].asString();
            // A font entry may leave out its type, in which case "cft" is the extension expected
            // in the font archive.
            const std::string type = font.isMember("type") ? font["type"].asString() : "cft";
            // Stops the test at the first font that the list does not have, before its archive is
            // asked for.
            ASSERT_EQ(fontHashes.count(name), 1u) << name;
            // The client encodes the name; a blank may come as %20 or as +.
            std::string encoded;
            // Only blanks are escaped, so "Lumora Serif 18" becomes "Lumora%20Serif%2018". A font
            // name with other reserved characters would need more encoding here.
            for (char c : name)
                encoded += c == ' ' ? std::string("%20") : std::string(1, c);
            auto archive = session.get(api + "fonts/font?fontName=" + encoded);
            ASSERT_EQ(archive.status, 200) << name;
            // The font archive must hold a file named after the font with its type as extension,
            // such as "Lumora Serif 18.cft" for the default type.
            EXPECT_EQ(unzip(archive.body).count(name + "." + type), 1u) << name;
            ++named;
        }
    }
    // Without this count the loops would pass on empty groups without having checked a single
    // font.
    EXPECT_EQ(named, 3);
    // The same font written with "+" for the blanks, the other form a client may send.
    EXPECT_EQ(session.get(api + "fonts/font?fontName=Lumora+Serif+18").status, 200);
    EXPECT_EQ(session.get(api + "fonts/font?fontName=Nope").status, 404);
    EXPECT_EQ(session.get(api + "devices/LM-9999-Z/lmrInfo").status, 404);
}

TEST(LocalServicesDevices, RevisionChangesTheFingerprintInTheList) {
    LocalServices services;
    Session session{services, services.signIn("production")};
    const std::string list = "/production/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16";
    // Fetches the list anew on every call, so a revision made between two calls becomes visible. A
    // part number that is not listed gives an empty string.
    auto hashOf = [&](const std::string& partNumber) {
        for (const Json::Value& entry : LocalServices::parseJson(session.get(list).body)) {
            if (entry["partNumber"].asString() == partNumber)
                return entry["lmrInfoHash"].asString();
        }
        return std::string();
    };
    // The fingerprint and the archive are both kept from before the revision, since the server
    // delivers only the current state afterwards.
    const std::string before = hashOf("LM-3040-A");
    const std::string archiveBefore =
        session.get("/production/api/lmr-product-onboarding/devices/LM-3040-A/lmrInfo").body;
    // The control takes the device's name, while the list and the archive path use its part
    // number. Here "wayfinder40" is the device behind LM-3040-A.
    services.reviseDevice("wayfinder40");
    // Fingerprint and archive have to change together: a new archive under the old fingerprint
    // would look unchanged to anyone comparing the list.
    EXPECT_NE(hashOf("LM-3040-A"), before);
    EXPECT_NE(session.get("/production/api/lmr-product-onboarding/devices/LM-3040-A/lmrInfo").body,
              archiveBefore);
    EXPECT_THROW(services.reviseDevice("no-such-device"), std::runtime_error);
}

TEST(LocalServicesDevices, BulkListHasTheAskedEntriesAndGroups) {
    LocalServices services({"--device-count", "2000", "--group-count", "40"});
    Session session{services, services.signIn("stage")};
    Json::Value list = LocalServices::parseJson(
        session.get("/stage/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16").body);
    // The checks below index entry 1999, so a wrong size has to end the test here.
    ASSERT_EQ(list.size(), 2000u);
    std::set<std::string> groups, displayNames;
    for (const Json::Value& entry : list) {
        groups.insert(entry["group"].asString());
        displayNames.insert(entry["displayName"].asString());
        EXPECT_TRUE(isOwnPartNumber(entry["partNumber"].asString())) << entry["partNumber"].asString();
    }
    EXPECT_EQ(groups.size(), 40u);
    EXPECT_LT(displayNames.size(), 2000u) << "some entries merge by display name";
    // The last generated entry must have an archive too, not just a line in the list.
    EXPECT_EQ(session
                  .get("/stage/api/lmr-product-onboarding/devices/" + list[1999]["partNumber"].asString() +
                       "/lmrInfo")
                  .status,
              200);
}

TEST(LocalServicesPaths, ArgumentsArePercentDecodedAndStayOneSegment) {
    LocalServices services;
    const std::string base = "/production/developer/downloads/lumora/sdks/";
    struct Case {
        std::string path;
        long status;
    };
    // The path is split before it is decoded. "%2E%2E%2Fsdks.json" thus becomes a single file name
    // containing a slash, which no file has, and gives 404. Hex digits work in either case, as
    // "%2D" and "%2e" show. An escape with other characters or with one digit missing is a
    // malformed request and gives 400.
    const Case cases[] = {
        {base + "lumora%2Dsdk%2Dlin%2D8.1.1.zip", 200}, // escapes of ordinary characters
        {base + "%2E%2E%2Fsdks.json", 404},             // an encoded "/" never becomes a step in the path
        {base + "%2E%2E", 404},
        {base + "sdks%2ejson", 200},
        {base + "bad%zzescape", 400},
        {base + "truncated%2", 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services.get(c.path).status, c.status) << c.path;
}

TEST(LocalServicesUpdates, DefaultManifestOffersNothingNewer) {
    LocalServices services;
    Json::Value manifest = LocalServices::parseJson(
        services.get("/production/developer/downloads/lumora/sdk-manager/sdk-manager.json").body);
    // The same number that the device requests in these tests send as sdkManagerVersion, so a
    // program of that version sees no update.
    EXPECT_EQ(manifest["version"].asString(), "1.0.16");
}

TEST(LocalServicesUpdates, OfferedArchiveIsSignedWithTheTestKey) {
    LocalServices services({"--offer-update", "1.0.17"});
    const std::string base = "/preview/developer/downloads/lumora/sdk-manager/";
    Json::Value manifest = LocalServices::parseJson(services.get(base + "sdk-manager.json").body);
    ASSERT_EQ(manifest["version"].asString(), "1.0.17");
    // The archive name is taken from the manifest, and the signature is published beside it under
    // the same name plus ".sig".
    const std::string name = manifest["linux"].asString();
    auto archive = services.get(base + name);
    auto signature = services.get(base + name + ".sig");
    ASSERT_EQ(archive.status, 200);
    ASSERT_EQ(signature.status, 200);
    EXPECT_EQ(signature.body.size(), 64u);
    // sodium_init returns 0 the first time, 1 when the library is already set up and a negative
    // number on failure, so repeated calls across tests are fine.
    ASSERT_EQ(sodium_init() >= 0, true);
    const std::string key = publicTestKey();
    EXPECT_TRUE(verifies(archive.body, signature.body, key));
    std::string tampered = archive.body;
    // Flipping one bit in the middle keeps the length, so the check below can only fail because of
    // the content.
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_FALSE(verifies(tampered, signature.body, key));

    auto files = unzip(archive.body);
    EXPECT_EQ(files.count("bin/sdkmanager"), 1u) << "laid out like an installation";

    // A version set while running moves the manifest, archive and signature along.
    services.offerUpdate("2.0.0");
    // The manifest has to be read again, because the archive name changes with the offered
    // version.
    Json::Value moved = LocalServices::parseJson(services.get(base + "sdk-manager.json").body);
    EXPECT_EQ(moved["version"].asString(), "2.0.0");
    auto newArchive = services.get(base + moved["linux"].asString());
    auto newSignature = services.get(base + moved["linux"].asString() + ".sig");
    EXPECT_TRUE(verifies(newArchive.body, newSignature.body, key));
    EXPECT_EQ(services.get(base + name).status, 404) << "only the offered build is published";
}

TEST(LocalServicesUpdates, SigningKeyOptionThatCannotBeReadStopsTheServer) {
    // The server is started by the constructor, so a start that fails shows as an exception from
    // it.
    EXPECT_THROW(LocalServices({"--signing-key", "/nonexistent/key.secret"}), std::runtime_error);
}

TEST(LocalServicesFolder, ServesTheFilesOfACatalogueFolder) {
    TempDir folder;
    // The 18 zero bytes are appended as a counted string because a literal would end at the first
    // of them. The whole is 22 bytes long.
    const std::string archive = "PK\x05\x06" + std::string(18, '\0'); // an empty zip
    SdkManager::Testing::writeFile(folder / "sdks/sdks.json",
                                   R"([{"title":"Lumora 5.0.0","release":"2022","version":"5.0.0",)"
                                   R"("linux":"lumora sdk 5.0.0.zip"}])");
    SdkManager::Testing::writeFile(folder / "sdks/lumora sdk 5.0.0.zip", archive);
    SdkManager::Testing::writeFile(folder / "sdk-manager/sdk-manager.json",
                                   R"({"version":"1.0.20","linux":"update.zip"})");
    SdkManager::Testing::writeFile(folder / "sdk-manager/update.zip", archive);
    // The agreement lies at the top of the folder but is served below sdks/, next to the SDK list.
    SdkManager::Testing::writeFile(folder / "agreement.html",
                                   "<p class=\"disclaimer\">Updated in the folder</p>");
    // The folder is declared before the server, so it is destroyed after it and the files exist as
    // long as the server runs.
    LocalServices services({"--catalogue", folder.path()});

    const std::string sdks = "/production/developer/downloads/lumora/sdks/";
    EXPECT_EQ(LocalServices::parseJson(services.get(sdks + "sdks.json").body)[0]["version"].asString(),
              "5.0.0");
    // The file name on disk has blanks, and the request has them as %20, so the path must be
    // decoded before the file is looked up.
    EXPECT_EQ(services.head(sdks + "lumora%20sdk%205.0.0.zip").headers["content-length"],
              std::to_string(archive.size()));
    EXPECT_EQ(services.get(sdks + "lumora%20sdk%205.0.0.zip").body, archive);
    EXPECT_EQ(services.get(sdks + "agreement.html").body,
              "<p class=\"disclaimer\">Updated in the folder</p>");

    // Parts the folder lacks are missing, not made up.
    Session session{services, services.signIn("production")};
    EXPECT_EQ(session.get("/production/api/lmr-product-onboarding/devices?sdkManagerVersion=1.0.16").status,
              404);
    EXPECT_EQ(session.get("/production/api/lmr-product-onboarding/fonts").status, 404);

    // An archive without a .sig file is signed with the key.
    const std::string updates = "/production/developer/downloads/lumora/sdk-manager/";
    EXPECT_EQ(LocalServices::parseJson(services.get(updates + "sdk-manager.json").body)["version"].asString(),
              "1.0.20");
    ASSERT_EQ(sodium_init() >= 0, true);
    // No update.zip.sig was written to the folder, so the signature delivered here must have been
    // made by the server from the archive's bytes.
    EXPECT_TRUE(verifies(services.get(updates + "update.zip").body,
                         services.get(updates + "update.zip.sig").body, publicTestKey()));
}
