#pragma once

#include "ServiceContext.h"

namespace SdkManager::LocalServices {

class Exchange;

// The device and font catalogue of each environment E, all behind a bearer token:
//   GET R/E/api/lmr-product-onboarding/devices?sdkManagerVersion=A.B.C   device list
//   GET R/E/api/lmr-product-onboarding/devices/<partNumber>/lmrInfo       device archive
//   GET R/E/api/lmr-product-onboarding/fonts                              font list
//   GET R/E/api/lmr-product-onboarding/fonts/font?fontName=<name>         font archive
// Production lists no upcoming devices unless told to; Stage and Test list them.
class CatalogueApi {
public:
    explicit CatalogueApi(ServiceContext& context) : m_context(context) {}

    bool handle(Exchange& exchange);

private:
    void onDeviceList(Exchange& exchange, const std::string& environment);
    void onFontArchive(Exchange& exchange);

    ServiceContext& m_context;
};

} // namespace SdkManager::LocalServices
