#pragma once

#include "TokenStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SdkManager::LocalServices {

// The command line of sdkmanager-localservices.
struct ServerOptions {
    int port = 8470;
    std::vector<Account> accounts;
    std::string catalogueDir;
    int sdkCount = 4;
    std::uint64_t sdkSize = 0;
    int deviceCount = 0;
    int groupCount = 0;
    std::string offerUpdate = "1.0.16";
    bool offerUpdateGiven = false;
    std::string updateFrom;
    std::string signingKey;
    long tokenLifetime = 3600;
    bool rotateRefreshTokens = true;
    bool upcomingInProduction = false;
    int latency = 0;
    std::string logFile;
    std::string tlsCert;
    std::string tlsKey;
    bool help = false;

    // False with a message in `error` when the command line is wrong.
    bool parse(int argc, char** argv, std::string& error);

    static std::string helpText();
};

} // namespace SdkManager::LocalServices
