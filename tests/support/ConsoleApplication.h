#pragma once

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <curl/curl.h>

namespace SdkManager::Testing {

// The toolkit's base started: the settings need an application object for their folders, and it tells the
// threads apart. Each case has an empty home of its own (CaseIsolation).
class ConsoleApplication : public ::testing::Environment {
public:
    void SetUp() override {
        isolateHome();
        curl_global_init(CURL_GLOBAL_ALL);
        wxApp::SetInstance(new wxAppConsole);
        wxInitialize();
    }
    void TearDown() override { wxUninitialize(); }
};

} // namespace SdkManager::Testing
