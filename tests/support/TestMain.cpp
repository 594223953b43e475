// Entry point of every unit and command-line test program: the process gets a home of its own before any
// case runs, so nothing a case writes (settings, the support log, what sdkmanager-cli writes) lands in the
// test runner's shared home, where other tests and the end-to-end scripts write too.
#include "support/TempDir.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    SdkManager::Testing::isolateHome();
    return RUN_ALL_TESTS();
}
