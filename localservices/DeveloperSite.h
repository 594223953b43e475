#pragma once

#include "ServiceContext.h"

namespace SdkManager::LocalServices {

class Exchange;

// The developer download sites, S = "production" or "preview" (Stage and Test share the latter):
//   R/S/developer/downloads/lumora/sdks/sdks.json            SDK list
//   R/S/developer/downloads/lumora/sdks/<archive>            SDK archives (HEAD gives content-length)
//   R/S/developer/downloads/lumora/sdks/agreement.html       license agreement
//   R/S/developer/downloads/lumora/sdk-manager/sdk-manager.json, <archive>, <archive>.sig
//   R/S/developer/downloads/lumora/sdk-manager-login.css     style sheet of the sign-in page
//   R/S/developer/lumora/sdk/                                manual download page of the SDK Manager
class DeveloperSite {
public:
    explicit DeveloperSite(ServiceContext& context) : m_context(context) {}

    bool handle(Exchange& exchange);

private:
    void onSdks(Exchange& exchange, const std::string& file);
    void onSdkManager(Exchange& exchange, const std::string& file);
    void onManualPage(Exchange& exchange);

    ServiceContext& m_context;
};

} // namespace SdkManager::LocalServices
