/*
 * Serves the update manifest, the archive it names and the archive's signature, either from a
 * catalogue folder on disk or built in memory. An empty catalogue directory selects generated
 * mode, and the choice is fixed for the object's life. In generated mode manifest() names an
 * archive for the offered version, archive() builds and caches it on first request, and
 * signature() signs those bytes and caches the result. One mutex guards the offered version and
 * both caches.
 */
#include "UpdateChannel.h"

#include "Catalogue.h"
#include "FolderCatalogue.h"
#include "ZipWriter.h"

#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace SdkManager::LocalServices {

// The version is copied first and moved afterwards: m_initialVersion is declared before m_version,
// and members are initialised in declaration order. Swapping the declarations would make the copy
// read a moved-from string.
UpdateChannel::UpdateChannel(std::string offeredVersion, bool versionGiven, std::string catalogueDir,
                             std::string payloadDir, std::shared_ptr<const SigningKey> key)
    : m_initialVersion(offeredVersion), m_initialGiven(versionGiven), m_catalogueDir(std::move(catalogueDir)),
      m_payloadDir(std::move(payloadDir)), m_key(std::move(key)), m_version(std::move(offeredVersion)),
      m_versionGiven(versionGiven) {}

bool UpdateChannel::isVersionText(const std::string& text) {
    // Empty text has to be refused here because all_of accepts an empty range; the two dot names
    // would pass the character test as well.
    if (text.empty() || text.size() > 64 || text == "." || text == "..")
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '+' || c == '-'; });
}

std::string UpdateChannel::archiveName(const std::string& version) {
    return "lumora-sdk-manager-" + version + "-linux.zip";
}

void UpdateChannel::setOfferedVersion(const std::string& version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = version;
    m_versionGiven = true;
}

std::string UpdateChannel::offeredVersion() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_version;
}

void UpdateChannel::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both values go back together, since the flag decides whether a folder's manifest is
    // rewritten. The caches stay, as their keys contain the version.
    m_version = m_initialVersion;
    m_versionGiven = m_initialGiven;
}

std::optional<std::string> UpdateChannel::manifest() const {
    std::string version;
    bool given;
    {
        // Copies both values under the lock so that they match, and leaves the file and JSON work
        // outside it.
        std::lock_guard<std::mutex> lock(m_mutex);
        version = m_version;
        given = m_versionGiven;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    if (!m_catalogueDir.empty()) {
        auto text = FolderCatalogue::readText(folder() + "/sdk-manager.json");
        if (!text || !given)
            return text;
        Json::Value parsed;
        std::istringstream in(*text);
        std::string errors;
        // A manifest that is not a JSON object cannot take a version and goes out unchanged.
        if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &parsed, &errors) || !parsed.isObject())
            return text;
        parsed["version"] = version;
        return Json::writeString(writer, parsed) + "\n";
    }
    Json::Value json(Json::objectValue);
    json["version"] = version;
    json["linux"] = archiveName(version);
    json["mac"] = "lumora-sdk-manager-" + version + "-mac.zip";
    json["windows"] = "lumora-sdk-manager-" + version + "-windows.zip";
    return Json::writeString(writer, json) + "\n";
}

bool UpdateChannel::zipFolder(const std::string& root, Blob& out, std::string& error) {
    std::error_code failure;
    std::vector<fs::path> entries;
    // On an error increment() turns the iterator into the end and sets failure, so a partly read
    // tree is caught by the test after the loop.
    for (fs::recursive_directory_iterator it(root, failure), end; !failure && it != end;
         it.increment(failure))
        entries.push_back(it->path());
    if (failure) {
        error = "cannot read " + root + ": " + failure.message();
        return false;
    }
    // Directory order varies between file systems; sorting gives a fixed entry order and puts a
    // folder before its contents.
    std::sort(entries.begin(), entries.end());
    ZipWriter zip;
    for (const fs::path& path : entries) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        std::string name = fs::relative(path, root).generic_string();
        if (S_ISDIR(info.st_mode)) {
            zip.addDirectory(name);
        } else if (S_ISREG(info.st_mode)) {
            auto bytes = FolderCatalogue::readText(path.string());
            if (!bytes || bytes->size() > ZipWriter::maxEntrySize) {
                error = "cannot read " + path.string();
                return false;
            }
            zip.addFile(name, *bytes, info.st_mode & 07777);
        }
        // Links and special files are left out: an update archive must not carry them.
    }
    out = zip.finish();
    return true;
}

// Needs m_mutex held by the caller, as archive() does; locking it again here would deadlock.
BlobPtr UpdateChannel::generatedArchive(const std::string& version) {
    auto it = m_archives.find(version);
    if (it != m_archives.end())
        return it->second;
    Blob blob;
    std::string error;
    if (m_payloadDir.empty() || !zipFolder(m_payloadDir, blob, error)) {
        ZipWriter zip;
        zip.addDirectory("bin");
        zip.addFile("bin/sdkmanager",
                    "#!/bin/sh\n# Stand-in build of the Lumora SDK Manager " + version +
                        ", made by the local services.\necho \"Lumora SDK Manager " + version + "\"\n",
                    0755);
        zip.addDirectory("share");
        zip.addDirectory("share/sdkmanager");
        zip.addFile("share/sdkmanager/update-version.txt", version + "\n");
        blob = zip.finish();
    }
    BlobPtr archive = std::make_shared<const Blob>(std::move(blob));
    m_archives[version] = archive;
    return archive;
}

BlobPtr UpdateChannel::archive(const std::string& file) {
    if (!m_catalogueDir.empty()) {
        if (file == "sdk-manager.json" || (file.size() > 4 && file.compare(file.size() - 4, 4, ".sig") == 0))
            return nullptr;
        return FolderCatalogue::fileBlob(folder(), file);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the archive of the current version is offered: with 2.1.0 set, the 2.0.0 name gives
    // null, and so do the mac and windows names in the manifest.
    if (file != archiveName(m_version))
        return nullptr;
    return generatedArchive(m_version);
}

std::optional<std::string> UpdateChannel::signature(const std::string& archiveFile) {
    if (!m_catalogueDir.empty() && Catalogue::isPlainName(archiveFile)) {
        if (auto stored = FolderCatalogue::readText(folder() + "/" + archiveFile + ".sig"))
            return stored;
    }
    // archive() may take m_mutex itself, so this call has to come before the lock below.
    BlobPtr blob = archive(archiveFile);
    if (!blob || !m_key)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Files in the catalogue folder may change on disk, so their signatures are made afresh; a
    // generated archive stays the same for its name.
    if (m_catalogueDir.empty()) {
        auto it = m_signatures.find(archiveFile);
        if (it != m_signatures.end())
            return it->second;
    }
    std::string signature = m_key->sign(blob->readAll());
    if (m_catalogueDir.empty())
        m_signatures[archiveFile] = signature;
    return signature;
}

} // namespace SdkManager::LocalServices
