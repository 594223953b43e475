// ctest-resource-lock: keyring
// The license agreement check against the local services, with a settable clock and a recording user
// interface: when it asks, what it stores, the ten-minute rule, refusal, failures and how checks of several
// threads meet.
#include "services/AgreementManager.h"
#include "WebRequestTestSupport.h"
#include "core/Clock.h"
#include "core/Md5.h"
#include "services/Account.h"
#include "support/LocalServices.h"
#include "support/RecordingUiBridge.h"
#include "support/WxStringPrinter.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

const char kAgreementPath[] = "/production/developer/downloads/lumora/sdks/agreement.html";

wxString fingerprintOf(const std::string& updatedLine) {
    return md5Hex(updatedLine.data(), updatedLine.size());
}

class AgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStoredCredentials();
        m_now = wxDateTime(1, wxDateTime::Mar, 2026, 9, 0, 0);
        Clock::setNowForTesting([this] { return m_now; });
        m_services.setAgreementDate("1 March 2026");
        m_services.clearRequestLog();
    }
    void TearDown() override { Clock::reset(); }

    void advanceMilliseconds(long milliseconds) { m_now += wxTimeSpan::Milliseconds(milliseconds); }
    int fetches() const {
        int count = 0;
        for (const Json::Value& entry : m_services.requestLog())
            count += entry["path"].asString() == kAgreementPath;
        return count;
    }
    std::size_t questions() const { return m_ui.agreements().size(); }
    wxString storedHash() const { return PersistedSettings::instance().getAgreementHash(); }

    LocalServices m_services;
    RecordingUiBridge m_ui;
    wxDateTime m_now;
};

} // namespace

TEST_F(AgreementTest, FirstCheckAsksAndAcceptanceStoresTheFingerprint) {
    AgreementManager::instance().checkAgreement();
    ASSERT_EQ(questions(), 1u);
    EXPECT_TRUE(m_ui.agreements()[0].Contains("Updated 1 March 2026")) << "the dialog gets the page itself";
    EXPECT_EQ(storedHash(), fingerprintOf("Updated 1 March 2026"));
    EXPECT_EQ(m_ui.quits(), 0);
}

TEST_F(AgreementTest, UnchangedTextDoesNotAsk) {
    PersistedSettings::instance().setAgreementHash(fingerprintOf("Updated 1 March 2026"));
    AgreementManager::instance().checkAgreement();
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(questions(), 0u);
}

TEST_F(AgreementTest, StoredFingerprintInLowerCaseCountsAsDifferent) {
    PersistedSettings::instance().setAgreementHash(fingerprintOf("Updated 1 March 2026").Lower());
    AgreementManager::instance().checkAgreement();
    EXPECT_EQ(questions(), 1u);
    EXPECT_EQ(storedHash(), fingerprintOf("Updated 1 March 2026"));
}

TEST_F(AgreementTest, TenMinutesBetweenFetches) {
    AgreementManager& manager = AgreementManager::instance();
    manager.checkAgreement();
    ASSERT_EQ(questions(), 1u);

    // Changed meanwhile, but the last fetch is too recent to look again.
    m_services.setAgreementDate("2 April 2026");
    advanceMilliseconds(600000);
    manager.checkAgreement();
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(questions(), 1u);

    advanceMilliseconds(1);
    manager.checkAgreement();
    EXPECT_EQ(fetches(), 2);
    ASSERT_EQ(questions(), 2u) << "the changed text asks again";
    EXPECT_TRUE(m_ui.agreements()[1].Contains("Updated 2 April 2026"));
    EXPECT_EQ(storedHash(), fingerprintOf("Updated 2 April 2026"));
}

TEST_F(AgreementTest, RefusalQuitsAndKeepsTheOldFingerprint) {
    const wxString old = fingerprintOf("Updated 1 January 2026");
    PersistedSettings::instance().setAgreementHash(old);
    m_ui.setAcceptAgreement(false);
    AgreementManager::instance().checkAgreement();
    EXPECT_EQ(questions(), 1u);
    EXPECT_EQ(m_ui.quits(), 1);
    EXPECT_EQ(storedHash(), old);

    // Refusing forgot the time of the check: the next one fetches and asks at once.
    AgreementManager::instance().checkAgreement();
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(questions(), 2u);
}

TEST_F(AgreementTest, UnreachablePageShowsNothingAndTheNextCheckTriesAgain) {
    for (const int status : {500, 404}) {
        m_services.setNextStatus(kAgreementPath, status);
        AgreementManager::instance().checkAgreement();
        EXPECT_EQ(questions(), 0u) << status;
        EXPECT_TRUE(storedHash().empty()) << status;
    }
    AgreementManager::instance().checkAgreement();
    EXPECT_EQ(fetches(), 3);
    EXPECT_EQ(questions(), 1u);
}

TEST_F(AgreementTest, PageWithoutTheUpdatedLineAsksAtEveryFetch) {
    m_services.setAgreementHtml("<html><body><p>Terms without a date</p></body></html>");
    AgreementManager& manager = AgreementManager::instance();
    manager.checkAgreement();
    EXPECT_EQ(questions(), 1u);
    EXPECT_EQ(storedHash(), fingerprintOf(""));
    advanceMilliseconds(600001);
    manager.checkAgreement();
    EXPECT_EQ(questions(), 2u);
}

TEST_F(AgreementTest, LogoutAsksAgainAtTheNextSignIn) {
    AgreementManager::instance().checkAgreement();
    ASSERT_EQ(questions(), 1u);
    Account::logout();
    EXPECT_TRUE(storedHash().empty());
    AgreementManager::instance().checkAgreement(); // within ten minutes, yet fetched again
    EXPECT_EQ(fetches(), 2);
    EXPECT_EQ(questions(), 2u);
}

TEST(AgreementText, UpdatedLine) {
    const struct {
        const char* page;
        const char* updated;
    } cases[] = {
        {"<p class=\"disclaimer\">Updated 1 March 2026</p>", "Updated 1 March 2026"},
        {"x<p class=\"disclaimer\">Updated</p><p class=\"disclaimer\">Updated 2</p>", "Updated"},
        {"<p class=\"disclaimer\">Updated 1 March 2026", ""}, // no "<" after it
        {"<p class='disclaimer'>Updated 1 March 2026</p>", ""},
        {"<p class=\"disclaimer\"> Updated 1 March 2026</p>", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgreementManager::updatedText(c.page), c.updated) << c.page;
}

namespace {

// Holds the question until the test lets it go, to see what other threads do meanwhile.
class HeldQuestion : public RecordingUiBridge {
public:
    bool confirmAgreement(const wxString& html) override {
        asked.set_value();
        answer.get_future().wait();
        return RecordingUiBridge::confirmAgreement(html);
    }
    std::promise<void> asked;
    std::promise<void> answer;
};

} // namespace

TEST_F(AgreementTest, ChecksOfWorkersRunOneAfterTheOther) {
    // Slow pages make both workers arrive while the first check is still fetching.
    m_services.setLatency(300, kAgreementPath);
    std::thread first([] { AgreementManager::instance().checkAgreement(); });
    std::thread second([] { AgreementManager::instance().checkAgreement(); });
    first.join();
    second.join();
    EXPECT_EQ(fetches(), 1) << "the second check waited and found the first one's result fresh";
    EXPECT_EQ(questions(), 1u);
}

TEST(AgreementThreads, UserInterfaceThreadDoesNotWaitForAWorkersQuestion) {
    // The worker's question needs the user-interface thread; were that thread to wait for the worker's check,
    // neither would ever go on.
    LocalServices services;
    clearStoredCredentials();
    HeldQuestion ui;
    ASSERT_TRUE(wxIsMainThread());
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        AgreementManager::instance().checkAgreement();
        workerDone = true;
    });
    ui.asked.get_future().wait();
    AgreementManager::instance().checkAgreement(); // returns although the worker's check is open
    EXPECT_FALSE(workerDone);
    ui.answer.set_value();
    worker.join();
    EXPECT_EQ(ui.agreements().size(), 1u);
    EXPECT_FALSE(PersistedSettings::instance().getAgreementHash().empty());
}

TEST(AgreementThreads, CheckWithoutWaitingLeavesTheCallerFree) {
    // A window being built or a click: the caller is back while the check's question is still open, so the
    // check (fetch included) runs elsewhere. Run in place, this call would never return.
    LocalServices services;
    clearStoredCredentials();
    HeldQuestion ui;
    AgreementManager::instance().checkAgreementWithoutWaiting();
    ui.asked.get_future().wait();
    EXPECT_TRUE(PersistedSettings::instance().getAgreementHash().empty());
    ui.answer.set_value();
    for (int i = 0; i < 200 && PersistedSettings::instance().getAgreementHash().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ui.agreements().size(), 1u);
    EXPECT_FALSE(PersistedSettings::instance().getAgreementHash().empty());
}
