#pragma once

#include "ServiceContext.h"

namespace SdkManager::LocalServices {

class Exchange;

// The catalogue as a mirror serves it, with no sign-in: the files of the catalogue folder at the same
// paths below R/mirror, so any static web server pointed at such a folder answers the same:
//   R/mirror/sdks/sdks.json          R/mirror/sdks/<archive>
//   R/mirror/devices/devices.json    R/mirror/devices/<partNumber>.zip
//   R/mirror/fonts/fonts.json        R/mirror/fonts/<fontName>.zip
// With the generated catalogue the device list holds upcoming devices too.
class MirrorSite {
public:
    explicit MirrorSite(ServiceContext& context) : m_context(context) {}

    bool handle(Exchange& exchange);

private:
    ServiceContext& m_context;
};

} // namespace SdkManager::LocalServices
