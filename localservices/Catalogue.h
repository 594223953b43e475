#pragma once

#include "Blob.h"

#include <optional>
#include <string>

namespace SdkManager::LocalServices {

// What the download site and the catalogue API publish: the SDK list and archives, the device list and
// device archives, the font list and font archives. A missing document or archive is nothing (404).
class Catalogue {
public:
    virtual ~Catalogue() = default;

    virtual std::optional<std::string> sdkList() const = 0;
    virtual BlobPtr sdkArchive(const std::string& file) const = 0;
    // withUpcoming false leaves out devices that are announced but not released.
    virtual std::optional<std::string> deviceList(bool withUpcoming) const = 0;
    virtual BlobPtr deviceArchive(const std::string& partNumber) const = 0;
    virtual std::optional<std::string> fontList() const = 0;
    virtual BlobPtr fontArchive(const std::string& fontName) const = 0;

    // Publishes new files for a device (by name) or a font, which changes its fingerprint in the list.
    // False when the name is unknown or the catalogue cannot change.
    virtual bool reviseDevice(const std::string& name) = 0;
    virtual bool reviseFont(const std::string& name) = 0;

    // True for a name that is one plain path component, the only kind a catalogue looks up.
    static bool isPlainName(const std::string& name);
};

} // namespace SdkManager::LocalServices
