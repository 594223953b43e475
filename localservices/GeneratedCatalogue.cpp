/*
 * Makes a whole catalogue of SDKs, devices and fonts in memory. The SDK list and archives are
 * built once in the constructor and then only read, so they need no lock. Each device and font
 * name has a revision that is written into its archives; revising raises it and publishes the
 * archives and hashes again. Device and font lists are put together at each request from the
 * current hashes. The mutex guards that changing data, and the publish methods rely on their
 * caller holding it.
 */
#include "GeneratedCatalogue.h"

#include "SigningKey.h"
#include "ZipWriter.h"

#include <json/json.h>
#include <sodium.h>

#include <algorithm>

namespace SdkManager::LocalServices {

namespace {

std::string compactJson(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

std::string prettyJson(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value) + "\n";
}

// The blob becomes read-only and shared, so requests can go on sending it after the maps have
// moved on to a newer one.
BlobPtr share(Blob blob) {
    return std::make_shared<const Blob>(std::move(blob));
}

// Archives up to this size get a published checksum; hashing larger ones (a benchmark's gigabytes) would
// hold up the start, and a list without one still gives the size through the archive's own answer.
constexpr std::uint64_t kLargestDigested = 32ull * 1024 * 1024;

// The SHA-256 of the archive's bytes as lower-case hexadecimal text, read piece by piece.
std::string sha256Hex(const Blob& blob) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    constexpr std::uint64_t piece = 1 << 20;
    // At most 1 MiB is held at a time: a blob of 2.5 MiB is read as 1, 1 and 0.5 MiB.
    for (std::uint64_t offset = 0; offset < blob.size(); offset += piece) {
        std::string bytes;
        // A failed read gives empty text rather than the digest of part of the data; callers store
        // that text unchecked.
        if (!blob.read(offset, std::min(piece, blob.size() - offset), bytes))
            return std::string();
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return SigningKey::toHex(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

} // namespace

GeneratedCatalogue::GeneratedCatalogue(const Settings& settings) {
    Json::Value list(Json::arrayValue);
    for (const SdkSpec& sdk : DefaultContent::sdks(settings.sdkCount)) {
        Json::Value entry(Json::objectValue);
        entry["title"] = sdk.title;
        entry["release"] = sdk.release;
        entry["version"] = sdk.version;
        // The archive built below is stored under this name. The mac and windows names are list
        // text only, with no archive made for them.
        entry["linux"] = sdk.file;
        entry["mac"] = "lumora-sdk-mac-" + sdk.version + ".zip";
        entry["windows"] = "lumora-sdk-win-" + sdk.version + ".zip";
        BlobPtr archive = buildSdkArchive(sdk, settings.sdkSize);
        if (archive->size() <= kLargestDigested)
            entry["sha256"] = sha256Hex(*archive);
        list.append(entry);
        m_sdkArchives[sdk.file] = archive;
    }
    m_sdkList = prettyJson(list);

    // Without a group count there is one group per 50 devices: 1000 devices give 20 groups, and 30
    // devices give 0, which is raised to 1.
    m_devices =
        settings.deviceCount > 0
            ? DefaultContent::bulkDevices(settings.deviceCount, settings.groupCount > 0
                                                                    ? settings.groupCount
                                                                    : std::max(1, settings.deviceCount / 50))
            : DefaultContent::devices();
    // Derived from the devices, so m_devices must be filled first.
    m_fonts = DefaultContent::fonts(m_devices);

    // No other thread can use the object yet; the lock keeps the publish methods' rule that their
    // caller holds it.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const DeviceSpec& device : m_devices) {
        // Several entries can share a name with different part numbers. publishDevice() handles
        // all of them at once, so a repeated name is skipped.
        if (!m_deviceRevisions.count(device.name)) {
            m_deviceRevisions[device.name] = 1;
            publishDevice(device.name);
        }
    }
    for (const FontSpec& font : m_fonts) {
        m_fontRevisions[font.name] = 1;
        publishFont(font);
    }
}

// An unkeyed libsodium hash of 16 bytes, given as 32 hexadecimal digits. The whole archive is read
// into memory, which suits the small device and font archives it is used for.
std::string GeneratedCatalogue::fingerprint(const Blob& blob) {
    std::string bytes = blob.readAll();
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), nullptr, 0);
    return SigningKey::toHex(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Writes the archive twice: once with one byte of filler to measure everything else, then with the
// filler that reaches the wanted size.
BlobPtr GeneratedCatalogue::buildSdkArchive(const SdkSpec& sdk, std::uint64_t size) {
    auto write = [&](std::uint64_t fillerLength) {
        ZipWriter zip;
        zip.addFile("README.txt", sdk.title + " (" + sdk.release +
                                      ")\nSoftware development kit for Lumora devices.\n"
                                      "Made by the local services for tests.\n");
        zip.addDirectory("bin");
        zip.addFile("bin/api.db", sdk.version + "\n# Lumora API database\nmodule Toybox\nmodule Graphics\n");
        zip.addFile("bin/version.txt", sdk.version + "\n");
        // Stored with mode 0644, so without the execute bit.
        zip.addFile("bin/lumorac", "#!/bin/sh\necho \"lumorac " + sdk.version + "\"\n", 0644);
        zip.addDirectory("samples");
        zip.addDirectory("samples/hello");
        zip.addFile("samples/hello/manifest.xml",
                    "<?xml version=\"1.0\"?>\n<manifest app=\"hello\" minSdk=\"" + sdk.version + "\"/>\n");
        zip.addDirectory("share");
        zip.addFiller("share/sdk-data.bin", fillerLength);
        return zip;
    };
    // The archive grows to the requested size through its data file; headers do not depend on its length.
    // The data file keeps at least one byte: an empty file entry is an extraction failure for the program.
    std::uint64_t overhead = write(1).size() - 1;
    // If the archive with one byte of filler takes 2001 bytes, the overhead is 2000, and a wanted
    // size of 5000 gives 3000 bytes of filler. A wanted size of 2001 or less keeps one byte, so
    // the archive can come out larger than asked.
    std::uint64_t filler = size > overhead + 1 ? size - overhead : 1;
    return share(write(filler).finish());
}

// The revision goes into all three files, so raising it changes the archive's content and with it
// the published hashes.
BlobPtr GeneratedCatalogue::buildDeviceArchive(const DeviceSpec& device, int revision) const {
    Json::Value simulator(Json::objectValue);
    simulator["device"] = device.name;
    simulator["displayName"] = device.displayName;
    simulator["partNumber"] = device.partNumber;
    simulator["revision"] = revision;
    Json::Value display(Json::objectValue);
    display["width"] = 260;
    display["height"] = 260;
    display["shape"] = "round";
    simulator["display"] = display;
    // Two font groups, as real devices have (text and numbers), each with its own "fonts" array.
    Json::Value groups(Json::arrayValue);
    Json::Value text(Json::objectValue), numbers(Json::objectValue);
    text["fontSet"] = "text";
    numbers["fontSet"] = "numbers";
    text["fonts"] = Json::Value(Json::arrayValue);
    numbers["fonts"] = Json::Value(Json::arrayValue);
    for (const FontUse& use : device.fonts) {
        Json::Value entry(Json::objectValue);
        entry["filename"] = use.name;
        if (!use.type.empty())
            entry["type"] = use.type;
        (DefaultContent::isBuiltInFont(use.name) ? numbers : text)["fonts"].append(entry);
    }
    // append() stores copies, so the groups are added after the loop has filled their "fonts"
    // arrays.
    groups.append(text);
    groups.append(numbers);
    simulator["fonts"] = groups;

    ZipWriter zip;
    zip.addFile("simulator.json", prettyJson(simulator));
    Json::Value compiler(Json::objectValue);
    compiler["deviceId"] = device.name;
    compiler["revision"] = revision;
    zip.addFile("compiler.json", prettyJson(compiler));
    zip.addDirectory("images");
    zip.addFile("images/layout.xml",
                "<layout device=\"" + device.name + "\" revision=\"" + std::to_string(revision) + "\"/>\n");
    return share(zip.finish());
}

// Holds a single file named after font and type, such as "Sample.cft" for the font "Sample" of
// type "cft". The revision line makes a revised font differ from the one before.
BlobPtr GeneratedCatalogue::buildFontArchive(const FontSpec& font, int revision) {
    ZipWriter zip;
    zip.addFile(font.name + "." + font.type,
                "LUMORA-FONT 1\nname=" + font.name + "\nrevision=" + std::to_string(revision) + "\n");
    return share(zip.finish());
}

// The caller must hold m_mutex, which cannot be locked twice by one thread. The loop goes on after
// a match because every part number of the name shares the revision and needs a new archive.
void GeneratedCatalogue::publishDevice(const std::string& name) {
    int revision = m_deviceRevisions[name];
    for (const DeviceSpec& device : m_devices) {
        if (device.name != name)
            continue;
        BlobPtr archive = buildDeviceArchive(device, revision);
        // Hashes and archive are replaced under the same lock, so a list is not built from a
        // half-updated device. A request still sending the old archive keeps it through its own
        // pointer.
        m_deviceHashes[device.partNumber] = fingerprint(*archive);
        m_deviceSha256[device.partNumber] = sha256Hex(*archive);
        m_deviceArchives[device.partNumber] = archive;
    }
}

void GeneratedCatalogue::publishFont(const FontSpec& font) {
    // The revision is read from the map here, so it has to be set or raised before this call. The
    // caller holds m_mutex.
    BlobPtr archive = buildFontArchive(font, m_fontRevisions[font.name]);
    m_fontHashes[font.name] = fingerprint(*archive);
    m_fontArchives[font.name] = archive;
}

std::optional<std::string> GeneratedCatalogue::sdkList() const {
    return m_sdkList;
}

BlobPtr GeneratedCatalogue::sdkArchive(const std::string& file) const {
    auto it = m_sdkArchives.find(file);
    return it == m_sdkArchives.end() ? nullptr : it->second;
}

std::optional<std::string> GeneratedCatalogue::deviceList(bool withUpcoming) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const DeviceSpec& device : m_devices) {
        // Leaves upcoming devices out of the list only; deviceArchive() still gives their archives
        // by part number.
        if (device.upcoming && !withUpcoming)
            continue;
        Json::Value entry(Json::objectValue);
        entry["name"] = device.name;
        entry["displayName"] = device.displayName;
        entry["group"] = device.group;
        entry["partNumber"] = device.partNumber;
        // at() throws for an unknown key, so this relies on the constructor having published every
        // device, upcoming ones included.
        entry["lmrInfoHash"] = m_deviceHashes.at(device.partNumber);
        entry["sha256"] = m_deviceSha256.at(device.partNumber);
        if (device.upcoming)
            entry["upcoming"] = true;
        list.append(entry);
    }
    return compactJson(list);
}

BlobPtr GeneratedCatalogue::deviceArchive(const std::string& partNumber) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_deviceArchives.find(partNumber);
    // The pointer is copied under the lock, so the archive stays valid for the caller even if a
    // revision replaces it right after.
    return it == m_deviceArchives.end() ? nullptr : it->second;
}

std::optional<std::string> GeneratedCatalogue::fontList() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const FontSpec& font : m_fonts) {
        Json::Value entry(Json::objectValue);
        entry["name"] = font.name;
        // As with devices, each listed font must have been published before; the constructor sees
        // to that.
        entry["fontHash"] = m_fontHashes.at(font.name);
        list.append(entry);
    }
    return compactJson(list);
}

BlobPtr GeneratedCatalogue::fontArchive(const std::string& fontName) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_fontArchives.find(fontName);
    return it == m_fontArchives.end() ? nullptr : it->second;
}

// Raises the revision, say from 1 to 2, and rebuilds the archives of all part numbers with this
// name, so the next device list shows new hashes. An unknown name changes nothing and gives false.
bool GeneratedCatalogue::reviseDevice(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_deviceRevisions.find(name);
    if (it == m_deviceRevisions.end())
        return false;
    ++it->second;
    publishDevice(name);
    return true;
}

bool GeneratedCatalogue::reviseFont(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_fontRevisions.find(name);
    if (it == m_fontRevisions.end())
        return false;
    ++it->second;
    // publishFont() needs the type as well as the name, so the font's entry is looked up in the
    // list.
    for (const FontSpec& font : m_fonts) {
        if (font.name == name)
            publishFont(font);
    }
    return true;
}

} // namespace SdkManager::LocalServices
