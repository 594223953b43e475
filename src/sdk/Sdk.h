#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace SdkManager {

class Transfer;

// One SDK version of the catalogue: an entry of the download site's list or a folder found on disk.
// Shared between the list, download and deletion workers and the user-interface thread, so every access
// goes through the record's own mutex, which is always the innermost lock.
class Sdk {
public:
    // All texts are UTF-8.
    Sdk(std::string title, std::string release, std::string version, std::string file, std::int64_t size);
    virtual ~Sdk();

    Sdk(const Sdk&) = delete;
    Sdk& operator=(const Sdk&) = delete;

    std::string getTitle() const;
    std::string getRelease() const;
    std::string getVersion() const;
    std::string getFile() const;
    // Wider than the list needs: an installed folder can exceed two gigabytes.
    std::int64_t getSize() const;
    bool isInstalled() const;
    bool isProcessing() const;
    bool isOnServer() const;
    bool isPrerelease() const;
    // The SHA-256 the list publishes for the archive (64 lower-case hexadecimal digits); empty when none.
    std::string getSha256() const;

    void setInstalled(bool installed);
    void setProcessing(bool processing);
    void setOnServer(bool onServer);
    void setSize(std::int64_t size);
    void setSha256(std::string sha256);
    // The download the row shows while the SDK is queued, downloading or unpacking; null otherwise.
    std::shared_ptr<Transfer> getTransfer() const;
    void setTransfer(std::shared_ptr<Transfer> transfer);

    // The archive name is one plain file name whose folder name is usable too, so it may name a folder,
    // a temporary file or a deletion. Records from the list that fail this are shown but never touch the
    // disk.
    bool hasUsableFile() const;
    // The folder under "Sdks": the archive name without its last extension.
    std::string getFolderName() const;

    static std::string folderNameOf(const std::string& file);
    static bool isUsableFile(const std::string& file);

private:
    std::string m_release;
    std::string m_title;
    std::string m_version;
    std::string m_file;
    std::int64_t m_size;
    std::string m_sha256;
    bool m_installed = false;
    bool m_processing = false;
    bool m_onServer = false;
    bool m_prerelease;
    std::shared_ptr<Transfer> m_transfer;
    mutable std::mutex m_mutex;
};

} // namespace SdkManager
