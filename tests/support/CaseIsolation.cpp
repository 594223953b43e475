/*
 * Brackets every test case: the start hook moves to a new home, replaces the settings and
 * managers, then snapshots the environment into m_environment. The end hook compares the live
 * environment with that snapshot, repairs the differences and returns the process-wide test
 * settings to their defaults.
 */
#include "support/CaseIsolation.h"

#include "core/Clock.h"
#include "devices/DeviceManager.h"
#include "devices/FontManager.h"
#include "sdk/SdkManager.h"
#include "services/Account.h"
#include "services/AgreementManager.h"
#include "services/Credentials.h"
#include "services/RetryPolicy.h"
#include "services/SupportLog.h"
#include "services/WebRequest.h"
#include "storage/AtomicFile.h"
#include "storage/PersistedSettings.h"
#include "support/TempDir.h"

#include <cstdlib>

extern char** environ;

namespace SdkManager::Testing {

namespace {

std::map<std::string, std::string> environmentNow() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c"; an entry
        // without '=' is skipped.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

} // namespace

void CaseIsolation::OnTestStart(const ::testing::TestInfo&) {
    startNewHome();
    PersistedSettings::startOverForTests();
    SdkManager::startOverForTests();
    DeviceManager::startOverForTests();
    FontManager::startOverForTests();
    AgreementManager::startOverForTests();
    Account::startOverForTests();
    Credentials::startOverForTests();
    // Taken last, so what the steps above set in the environment belongs to the case's baseline
    // and survives its end.
    m_environment = environmentNow();
}

void CaseIsolation::OnTestEnd(const ::testing::TestInfo&) {
    // Only what changed is touched: a pointer another library kept from getenv stays valid.
    for (const auto& [name, value] : environmentNow()) {
        // environmentNow() returned a copy, so unsetting a variable does not disturb this loop.
        if (m_environment.count(name) == 0)
            unsetenv(name.c_str());
    }
    for (const auto& [name, value] : m_environment) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now)
            setenv(name.c_str(), value.c_str(), 1);
    }
    Clock::reset();
    RetryPolicy::setSettings(RetryPolicy::Settings());
    WebRequest::setTransferLimits(WebRequest::TransferLimits());
    WebRequest::setProgressObserver({});
    AtomicFile::setWriteBudgetForTests(-1);
    SupportLog::setRotationBytesForTests(SupportLog::defaultRotationBytes);
}

} // namespace SdkManager::Testing
