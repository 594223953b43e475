#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace SdkManager {

// Makes sure the user has accepted the current license agreement. The maker publishes it as a web page and
// changes it now and then; the fingerprint of its "Updated" line is compared with the one last accepted, and
// a difference (or a page without that line) asks the user again. Refusing ends the program. The page is
// fetched at most once per ten minutes.
class AgreementManager {
public:
    static AgreementManager& instance();
    // Tests only: the next instance() is a new object, as in a new process (see core/Instance.h).
    static void startOverForTests();
    virtual ~AgreementManager();

    // Runs the check on the calling thread and returns when it is over. On a worker thread the question is
    // asked on the user-interface thread while the worker waits. Checks run one at a time: a worker waits
    // for a running check; the user-interface thread, which the running check may need for its question,
    // leaves the decision to that check instead of waiting for it.
    void checkAgreement();
    // For callers that must not wait (a window being built, a click): the check runs on a worker, and its
    // question, if any, on the user-interface thread.
    void checkAgreementWithoutWaiting();
    // Forgets when the page was last fetched, so the next check fetches it (log-out).
    void resetCheckTime();

    // The text of the "Updated" line: from "Updated" in the marker up to the next "<"; empty when missing.
    static std::string updatedText(const std::string& page);

private:
    AgreementManager() = default;
    void runCheck();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_checking = false;
    wxDateTime m_lastCheck; // invalid: never fetched (or refused since)
};

} // namespace SdkManager
