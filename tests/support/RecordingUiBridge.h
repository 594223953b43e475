/*
 * Installs itself as the process's UiBridge for as long as it lives and turns the calls it
 * receives into lists and a counter, so a test can run the logic first and then read what it asked
 * for. One mutex guards the recordings and the prepared answer to agreements, so the logic may
 * call from other threads than the one that checks.
 */
#pragma once

#include "core/UiBridge.h"

#include <mutex>
#include <utility>
#include <vector>

namespace SdkManager::Testing {

// Stands in for the application: records what the logic wants shown and answers its questions.
class RecordingUiBridge : public UiBridge {
public:
    RecordingUiBridge() { UiBridge::install(this); }
    // Passes null, not the bridge installed before this object, so an earlier one does not come
    // back.
    ~RecordingUiBridge() override { UiBridge::install(nullptr); }

    void queueMessage(const wxString& text, DialogKind kind) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.emplace_back(kind, text);
    }
    bool confirmAgreement(const wxString& html) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_agreements.push_back(html);
        return m_acceptAgreement;
    }
    void setCanExit(bool canExit) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_canExitChanges.push_back(canExit);
    }
    void quit() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_quits;
    }

    void setAcceptAgreement(bool accept) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_acceptAgreement = accept;
    }
    // Hands out a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    std::vector<std::pair<DialogKind, wxString>> messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<wxString> agreements() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_agreements;
    }
    std::vector<bool> canExitChanges() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_canExitChanges;
    }
    int quits() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_quits;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<DialogKind, wxString>> m_messages;
    std::vector<wxString> m_agreements;
    std::vector<bool> m_canExitChanges;
    // Agreements are accepted unless a test changes this before the question comes.
    bool m_acceptAgreement = true;
    int m_quits = 0;
};

} // namespace SdkManager::Testing
