/*
 * Fetches the agreement page, compares the fingerprint of its "Updated" text with the stored one,
 * and asks the user when they differ. Callers enter through checkAgreement, which lets one check
 * run at a time by means of m_checking and m_idle; runCheck then does the work. The mutex guards
 * m_checking and m_lastCheck and is never held during the request or the question.
 */
#include "services/AgreementManager.h"

#include "core/Clock.h"
#include "core/Instance.h"
#include "core/Md5.h"
#include "core/UiBridge.h"
#include "core/UiThread.h"
#include "services/WebRequest.h"
#include "storage/PersistedSettings.h"

#include <thread>

namespace SdkManager {

namespace {

const char kMarker[] = "<p class=\"disclaimer\">Updated";
const wxLongLong kCheckInterval = 600000; // milliseconds

wxString decodePage(const std::string& page) {
    wxString text = wxString::FromUTF8(page.data(), page.size());
    // A page that is not valid UTF-8 is still shown rather than as an empty box.
    if (text.empty() && !page.empty())
        text = wxString(page.data(), wxConvISO8859_1, page.size());
    return text;
}

// Ends the program from the user-interface thread, whichever thread the refusal came on.
void quitProgram() {
    if (UiThread::isCurrent())
        UiBridge::get().quit();
    else
        UiThread::post([] { UiBridge::get().quit(); });
}

} // namespace

namespace {

Instance<AgreementManager>& shared() {
    static Instance<AgreementManager> holder;
    return holder;
}

} // namespace

AgreementManager& AgreementManager::instance() {
    return shared().get([] { return new AgreementManager; });
}

void AgreementManager::startOverForTests() {
    shared().startOver();
}

AgreementManager::~AgreementManager() = default;

std::string AgreementManager::updatedText(const std::string& page) {
    const std::size_t marker = page.find(kMarker);
    if (marker == std::string::npos)
        return std::string();
    // Steps over the tag but keeps the word "Updated": the marker has 29 characters, 7 of them
    // that word, so a marker found at 100 gives 122. The constant must keep ending in "Updated".
    const std::size_t begin = marker + sizeof(kMarker) - 1 - std::string("Updated").size();
    const std::size_t end = page.find('<', begin);
    if (end == std::string::npos)
        return std::string();
    return page.substr(begin, end - begin);
}

void AgreementManager::resetCheckTime() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastCheck = wxDateTime();
}

void AgreementManager::checkAgreement() {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waiting here could block both sides for good: the running check may itself be waiting
        // for this thread to show its question.
        if (m_checking && UiThread::isCurrent())
            return;
        m_idle.wait(lock, [this] { return !m_checking; });
        m_checking = true;
    }
    // Clears the flag on every way out, an exception included; otherwise later workers would wait
    // forever. One waiting worker then goes on to its own runCheck, which usually ends at the
    // interval test.
    struct Done {
        AgreementManager& manager;
        ~Done() {
            {
                std::lock_guard<std::mutex> lock(manager.m_mutex);
                manager.m_checking = false;
            }
            manager.m_idle.notify_all();
        }
    } done{*this};
    // Runs with the mutex released, since runCheck locks it itself.
    runCheck();
}

void AgreementManager::checkAgreementWithoutWaiting() {
    std::thread([] { AgreementManager::instance().checkAgreement(); }).detach();
}

void AgreementManager::runCheck() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lastCheck.IsValid()) {
            const wxLongLong elapsed = (Clock::now() - m_lastCheck).GetMilliseconds();
            // A clock set back counts as time passed: better one question too many than a missed change.
            if (elapsed >= 0 && elapsed <= kCheckInterval)
                return;
        }
    }

    WebRequest request;
    request.getAgreement();
    // The check time stays as it was, and the user is neither asked nor stopped when the page
    // cannot be fetched.
    if (!request.isSuccess())
        return; // the next check tries again

    const std::string& page = request.responseBody();
    const std::string updated = updatedText(page);
    const wxString fingerprint = md5Hex(updated.data(), updated.size());
    PersistedSettings& settings = PersistedSettings::instance();
    const wxString stored = settings.getAgreementHash();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastCheck = Clock::now();
    }
    // Accepting a page without the line stores the fingerprint of an empty text; the first test
    // keeps that from matching later, so such a page is asked about at each fetch.
    if (!updated.empty() && fingerprint == stored)
        return;

    if (UiBridge::get().confirmAgreement(decodePage(page))) {
        // Stored only after acceptance, so an unanswered or refused change is asked about again.
        settings.setAgreementHash(fingerprint);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Forgets the fetch, so that a check made before the program has ended asks again instead
        // of passing on the interval.
        m_lastCheck = wxDateTime();
    }
    quitProgram();
}

} // namespace SdkManager
