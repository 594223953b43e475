#pragma once

#include <string>

namespace SdkManager::LocalServices {

class Catalogue;
class FaultPlan;
class RequestLog;
class ServiceState;
class TokenStore;
class UpdateChannel;

// The shared parts of the running services, handed to each group of endpoints.
struct ServiceContext {
    std::string root; // "http://127.0.0.1:PORT", no trailing slash
    TokenStore& tokens;
    ServiceState& state;
    Catalogue& catalogue;
    UpdateChannel& updates;
    FaultPlan& faults;
    RequestLog& log;

    static bool isEnvironment(const std::string& segment) {
        return segment == "production" || segment == "stage" || segment == "test";
    }
    // Production has its own download site; Stage and Test share "preview".
    static bool isDeveloperSite(const std::string& segment) {
        return segment == "production" || segment == "preview";
    }
    static constexpr const char* clientId = "NRH_BUO_AZZPNTX";
};

} // namespace SdkManager::LocalServices
