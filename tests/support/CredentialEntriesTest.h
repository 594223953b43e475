#pragma once

#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/SecretServiceTest.h"
#include "support/TempDir.h"

namespace SdkManager::Testing {

// Base of the cases that keep credentials in the session's Secret Service: each starts in a home of its own
// with no credential entry of any server environment, and leaves none behind.
class CredentialEntriesTest : public SecretServiceTest {
protected:
    void SetUp() override {
        SecretServiceTest::SetUp();
        if (unavailable())
            return;
        isolateHome();
        removeAll();
    }
    void TearDown() override { removeAll(); }

    // Leaves Production chosen.
    static void removeAll() {
        PersistedSettings& settings = PersistedSettings::instance();
        for (int location : {LocationStage, LocationTest, LocationProduction}) {
            settings.setServerEnvironment(location);
            CredentialStore::clear();
        }
    }
};

} // namespace SdkManager::Testing
