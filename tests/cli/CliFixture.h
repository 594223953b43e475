#pragma once

#include "CliRunner.h"
#include "support/ConsoleApplication.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <curl/curl.h>

#include <memory>
#include <string>

namespace SdkManager::Testing {

// The toolkit's base started, so the test can read and write the settings with the program's own classes.
// Each case has an empty home of its own (tests/support/CaseIsolation.h).
using CliProcess = ConsoleApplication;

class CliTest : public ::testing::Test {
protected:
    // The local services of the test; SDKMANAGER_SERVICE_ROOT points at them.
    LocalServices& services(std::vector<std::string> arguments = {"--keep-refresh-tokens"}) {
        if (!m_services)
            m_services = std::make_unique<LocalServices>(std::move(arguments));
        return *m_services;
    }
    // A refresh token of the default account, as `token` would print it for a build machine.
    std::string refreshToken() { return services().signIn().refreshToken; }
    std::string dataFile(const std::string& relative) {
        return isolateHome() + "/.Tarvex/Lumora/" + relative;
    }

    std::unique_ptr<LocalServices> m_services;
};

} // namespace SdkManager::Testing
