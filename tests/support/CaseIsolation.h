#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace SdkManager::Testing {

// Lets the cases of a test program run one after the other in one process, in any order (ctest runs each
// in a process of its own; `scripts/test-shuffled` runs whole programs with --gtest_shuffle). Every case
// starts as in a new process: an empty home of its own, new settings and managers, no credentials in
// memory. What a case changed of the process is put back when it ends: the environment variables, the
// clock, the retry and transfer settings, the test limits on writes and on the support log.
//
// What it cannot undo is the case's own to finish: a worker it started must be done (its event received)
// before the case ends, and a keyring entry it wrote is removed by its fixture.
class CaseIsolation : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    std::map<std::string, std::string> m_environment;
};

} // namespace SdkManager::Testing
