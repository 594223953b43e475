#pragma once

#include "Blob.h"
#include "SigningKey.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace SdkManager::LocalServices {

// The SDK Manager's own downloads: the manifest "sdk-manager.json", the update archive it names and the
// archive's detached Ed25519 signature "<archive>.sig" (64 raw bytes).
// Generated mode offers a stand-in build (or the files of a folder given with --update-from) as
// "lumora-sdk-manager-<version>-linux.zip". Catalogue-folder mode serves DIR/sdk-manager/ and only replaces
// the manifest's "version" when a version was asked for; a missing ".sig" file is made with the key.
class UpdateChannel {
public:
    UpdateChannel(std::string offeredVersion, bool versionGiven, std::string catalogueDir,
                  std::string payloadDir, std::shared_ptr<const SigningKey> key);

    // Letters, digits and ". + -" only, since the version becomes part of a file name.
    static bool isVersionText(const std::string& text);
    static std::string archiveName(const std::string& version);

    void setOfferedVersion(const std::string& version);
    std::string offeredVersion() const;
    void reset();

    std::optional<std::string> manifest() const;
    BlobPtr archive(const std::string& file);
    std::optional<std::string> signature(const std::string& archiveFile);

    // Files of `folder`, recursively, with their permissions; false when it cannot be read.
    static bool zipFolder(const std::string& folder, Blob& out, std::string& error);

private:
    std::string folder() const { return m_catalogueDir + "/sdk-manager"; }
    BlobPtr generatedArchive(const std::string& version);

    const std::string m_initialVersion;
    const bool m_initialGiven;
    const std::string m_catalogueDir;
    const std::string m_payloadDir;
    const std::shared_ptr<const SigningKey> m_key;

    mutable std::mutex m_mutex;
    std::string m_version;
    bool m_versionGiven;
    std::map<std::string, BlobPtr> m_archives;       // generated, by version
    std::map<std::string, std::string> m_signatures; // generated, by archive name
};

} // namespace SdkManager::LocalServices
