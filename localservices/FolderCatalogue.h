#pragma once

#include "Catalogue.h"

namespace SdkManager::LocalServices {

// A catalogue served from a folder of real files, read at each request so the folder may change while
// the server runs:
//   DIR/sdks/sdks.json           SDK list          DIR/sdks/<archive>            SDK archives
//   DIR/devices/devices.json     device list       DIR/devices/<partNumber>.zip  device archives
//   DIR/fonts/fonts.json         font list         DIR/fonts/<fontName>.zip      font archives
// A missing file is answered with 404. Lists are served byte for byte (no upcoming filter).
class FolderCatalogue : public Catalogue {
public:
    explicit FolderCatalogue(std::string root);

    std::optional<std::string> sdkList() const override;
    BlobPtr sdkArchive(const std::string& file) const override;
    std::optional<std::string> deviceList(bool withUpcoming) const override;
    BlobPtr deviceArchive(const std::string& partNumber) const override;
    std::optional<std::string> fontList() const override;
    BlobPtr fontArchive(const std::string& fontName) const override;
    bool reviseDevice(const std::string&) override { return false; }
    bool reviseFont(const std::string&) override { return false; }

    // A regular file of the folder as a blob; nothing when the name is not plain or the file is missing.
    static BlobPtr fileBlob(const std::string& folder, const std::string& name);
    static std::optional<std::string> readText(const std::string& path);

private:
    const std::string m_root;
};

} // namespace SdkManager::LocalServices
