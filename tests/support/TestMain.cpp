// Entry point of every unit and command-line test program. Each case starts with a home of its own and new
// settings and managers (CaseIsolation), so nothing a case writes lands in the test runner's shared home,
// where other tests and the end-to-end scripts write too, and the cases of one program may run together
// in any order.
#include "support/CaseIsolation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The process's own home already for the global set-up, before the first case gets one.
    SdkManager::Testing::isolateHome();
    ::testing::UnitTest::GetInstance()->listeners().Append(new SdkManager::Testing::CaseIsolation);
    return RUN_ALL_TESTS();
}
