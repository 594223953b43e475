#pragma once

#include "Catalogue.h"
#include "DefaultContent.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace SdkManager::LocalServices {

// The catalogue the server makes up by itself: real zip archives built at start, small by default.
class GeneratedCatalogue : public Catalogue {
public:
    struct Settings {
        int sdkCount = 4;
        std::uint64_t sdkSize = 0; // 0: as small as the content allows
        int deviceCount = 0;       // 0: the hand-written default list
        int groupCount = 0;
    };

    explicit GeneratedCatalogue(const Settings& settings);

    std::optional<std::string> sdkList() const override;
    BlobPtr sdkArchive(const std::string& file) const override;
    std::optional<std::string> deviceList(bool withUpcoming) const override;
    BlobPtr deviceArchive(const std::string& partNumber) const override;
    std::optional<std::string> fontList() const override;
    BlobPtr fontArchive(const std::string& fontName) const override;
    bool reviseDevice(const std::string& name) override;
    bool reviseFont(const std::string& name) override;

    // The fingerprint the lists publish for an archive.
    static std::string fingerprint(const Blob& blob);

private:
    static BlobPtr buildSdkArchive(const SdkSpec& sdk, std::uint64_t size);
    BlobPtr buildDeviceArchive(const DeviceSpec& device, int revision) const;
    static BlobPtr buildFontArchive(const FontSpec& font, int revision);
    // Called with m_mutex held.
    void publishDevice(const std::string& name);
    void publishFont(const FontSpec& font);

    std::string m_sdkList;
    std::map<std::string, BlobPtr> m_sdkArchives;
    std::vector<DeviceSpec> m_devices;
    std::vector<FontSpec> m_fonts;

    mutable std::mutex m_mutex;
    std::map<std::string, int> m_deviceRevisions;
    std::map<std::string, int> m_fontRevisions;
    std::map<std::string, BlobPtr> m_deviceArchives;   // by part number
    std::map<std::string, std::string> m_deviceHashes; // by part number
    std::map<std::string, std::string> m_deviceSha256; // by part number: the archive's checksum
    std::map<std::string, BlobPtr> m_fontArchives;
    std::map<std::string, std::string> m_fontHashes;
};

} // namespace SdkManager::LocalServices
