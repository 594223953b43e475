#pragma once

#include "storage/SecretStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace SdkManager::Testing {

// Base of the cases that need the session's Secret Service. Inside the test runner (tests/support/sandbox)
// a missing service is a failure; anywhere else the cases are skipped with a hint.
class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (SecretStore::GetDefault().IsOk())
            return;
        if (std::getenv("SDKMANAGER_SANDBOX_INNER"))
            FAIL() << "the test session has no usable Secret Service";
        GTEST_SKIP() << "no Secret Service on the session bus; run under tests/support/sandbox";
    }
    // After SetUp of this class: whether the derived fixture should stop setting up.
    bool unavailable() const { return IsSkipped() || HasFatalFailure(); }
};

} // namespace SdkManager::Testing
