#pragma once

// Shared by the request, account and agreement tests: a console application object (the settings need one for
// their folders, and it tells the threads apart) and a clean sign-in in every server environment.

#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/ConsoleApplication.h"
#include "support/TempDir.h"

#include <wx/app.h>
#include <wx/init.h>

#include <gtest/gtest.h>

#include <curl/curl.h>

namespace SdkManager::Testing {

// Removes the stored credentials of every environment, with the agreement fingerprint that a log-out
// removes too, and leaves Production chosen.
inline void clearStoredCredentials() {
    PersistedSettings& settings = PersistedSettings::instance();
    for (int location : {LocationStage, LocationTest, LocationProduction}) {
        settings.setServerEnvironment(location);
        settings.clearSignInEntries();
        CredentialStore::clear();
    }
}

} // namespace SdkManager::Testing
