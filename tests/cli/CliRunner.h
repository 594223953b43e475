#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

namespace SdkManager::Testing {

// Runs the built sdkmanager-cli as a build script would: arguments, standard input, extra environment
// variables (an empty value removes one); standard output, standard error and the exit code come back.
// It inherits this process's environment, so HOME and SDKMANAGER_SERVICE_ROOT of the test apply.
struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    // Standard output as JSON (null when it is not JSON).
    Json::Value json() const;
};

CliResult runCli(const std::vector<std::string>& arguments, const std::string& input = std::string(),
                 const std::map<std::string, std::string>& environment = {});

} // namespace SdkManager::Testing
